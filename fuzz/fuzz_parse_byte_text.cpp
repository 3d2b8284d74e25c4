// ParseByteText against the plain rule in byte_text_model.h: the same verdict, the same byte,
// the same message, and no other exception.
#include "byte_text_model.h"
#include "palette.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void mismatch(const std::string &text, const std::string &what)
{
    std::fprintf(stderr, "ParseByteText(\"%s\") (%zu bytes): %s\n", text.c_str(), text.size(),
                 what.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const ByteTextVerdict expected = ExpectedByteText(text);
    try {
        const std::uint8_t value = ParseByteText(text);
        if (!expected.accepted)
            mismatch(text, "accepted as " + std::to_string(value) + ", expected \"" +
                               expected.message + "\"");
        if (value != expected.value)
            mismatch(text, "gave " + std::to_string(value) + ", expected " +
                               std::to_string(expected.value));
    } catch (const ConvertError &error) {
        if (expected.accepted)
            mismatch(text, std::string("refused with \"") + error.what() + "\", expected " +
                               std::to_string(expected.value));
        // what() ends at the first NUL of the text, so compare only that far.
        if (std::string(error.what()) != expected.message.c_str())
            mismatch(text, std::string("message \"") + error.what() + "\", expected \"" +
                               expected.message + "\"");
    }
    return 0;
}
