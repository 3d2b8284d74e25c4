# The folder a Windows user unzips and runs as it is: both programs, the Qt and C++ runtime DLLs
# they load, the windows platform plugin, the README and the licence. Packed as
# tintora-VERSION-windows-x64.zip (cpack in the build folder; scripts/dev.sh windows).
#
# Only what the programs load: Qt's three modules, the platform plugin, and the MinGW runtime
# that those and tintora.exe link. No style or image format plugin: the widgets draw with the
# style built into Qt Widgets, and the pictures are PNG, which Qt Gui reads itself.
# tests/windows checks under wine that each of these is loaded and that nothing else is needed.
install(TARGETS tintora RUNTIME DESTINATION .)

foreach(module Core Gui Widgets)
  install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION .)
endforeach()
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)

if(MINGW)
  include(WindowsRuntime)
  tintora_mingw_runtime_dlls(runtime_dlls)
  install(FILES ${runtime_dlls} DESTINATION .)
  # CPack strips only the targets built here; Debian's libstdc++-6.dll alone carries 20 MB of
  # debugging sections.
  set(installed_dlls)
  foreach(dll ${runtime_dlls} Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll)
    get_filename_component(dll ${dll} NAME)
    list(APPEND installed_dlls ${dll})
  endforeach()
  list(APPEND installed_dlls platforms/qwindows.dll)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(dll ${installed_dlls})
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${dll}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()")
else()
  set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
  include(InstallRequiredSystemLibraries)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . RENAME README.txt)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tintora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tintora developers")
set(CPACK_PACKAGE_FILE_NAME tintora-${PROJECT_VERSION}-windows-x64)
# The zip holds one folder of that name, so unpacking it leaves nothing loose.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)

include(CPack)
