#include "rom_image.h"

#include <gtest/gtest.h>
