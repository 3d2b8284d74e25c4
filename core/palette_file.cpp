/*
 * Converts lists of 16-bit colour words to and from four palette text formats, and to and from the
 * bytes of a ROM image's palette slots. LoadPaletteFile and SavePaletteFile pick a row of
 * PaletteFormats by the path's extension and call its reader or writer, which work on plain
 * strings and share the text helpers at the top. Three formats hold 8-bit red, green and blue, so
 * their colours pass through wordOf and rgbOf, while the JSON one stores the words themselves as
 * numbers. Readers accept lists of other lengths than the slots need; PaletteSlotBytes is the step
 * that insists on enough colours. Malformed text ends in a PaletteFileError with the file name and
 * line.
 */
#include "palette_file.h"

#include "color_encoding.h"
#include "file_bytes.h"
#include "palette.h"

#include <cstdio>
#include <map>

namespace {

// The text split into lines, without their line ends (LF or CRLF); a byte order mark and the
// empty piece after a final line end are dropped.
std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    // A text shorter than three bytes simply compares unequal, so an empty file gets through and
    // yields no lines.
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line end still counts. Empty lines in the middle are kept, so
        // "a\n\nb" gives three pieces and an index plus one is the line number for messages.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// No line feed here, as splitLines has already used those up. Plain comparisons, unlike
// std::isspace, cope with negative char values and ignore the locale.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string trimmed(const std::string &text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// A line as the user sees it in a message: short, without control characters.
std::string shown(const std::string &line)
{
    std::string out;
    // The cast matters where char is signed: bytes from 0x80 up would be negative, pass for
    // control characters and turn UTF-8 text into question marks.
    for (char c : line.substr(0, 40))
        out += (static_cast<unsigned char>(c) < 0x20 && c != '\t') ? '?' : c;
    if (line.size() > 40)
        out += "...";
    return "\"" + out + "\"";
}

// Lines count from 1, so callers holding an index into splitLines' result pass n + 1.
[[noreturn]] void malformed(const std::string &fileName, std::size_t line, const std::string &what)
{
    throw PaletteFileError(fileName + ", line " + std::to_string(line) + ": " + what);
}

// Reads whitespace-separated decimal numbers 0 to 255 from the start of text, as many as
// `values` holds; false when there are fewer, or one is not such a number. `rest` is what follows.
bool readChannels(const std::string &text, std::vector<int> &values, std::string &rest)
{
    std::size_t at = 0;
    for (int &value : values) {
        while (at < text.size() && isBlank(text[at]))
            ++at;
        const std::size_t from = at;
        value = 0;
        // Taking at most four digits keeps value at or below 9999, so a long row of digits cannot
        // overflow it. A fifth digit is left standing and fails the check below: "0255" reads as
        // 255, "00255" is refused.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - from < 4) {
            value = value * 10 + (text[at] - '0');
            ++at;
        }
        // The last condition refuses a number that runs into other text, such as "12a", which
        // would otherwise count as 12. On failure `values` may be partly overwritten and `rest` is
        // not set, so callers must use neither.
        if (at == from || value > 255 || (at < text.size() && !isBlank(text[at])))
            return false;
    }
    rest = text.substr(at);
    return true;
}

// Red takes the lowest bits, green starts at bit 5 and blue at bit 10: channels that reduce to 1,
// 2 and 3 give 1 + 64 + 3072 = 3137.
std::uint16_t wordOf(int r, int g, int b)
{
    return static_cast<std::uint16_t>(ChannelFromByte(r) | ChannelFromByte(g) << 5 |
                                      ChannelFromByte(b) << 10);
}

struct Rgb {
    int r, g, b;
};

// The way back from wordOf, used by the 8-bit writers. Bit 15 has no place in the result, so those
// formats lose it.
Rgb rgbOf(std::uint16_t word)
{
    const DecodedColor c = DecodeColorWord(word);
    return {ExpandChannel(c.r), ExpandChannel(c.g), ExpandChannel(c.b)};
}

// "Routes 1" ... "Saffron City 4": the colour's slot caption without its surrounding blanks.
std::string colorName(std::size_t index)
{
    // Index 5 is the second colour of slot 1: 5 / 4 = 1 and 5 % 4 + 1 = 2. A list may be longer
    // than the slot table; from index 48 on, "Colour" replaces the caption so that PaletteSlots is
    // not read past its end.
    const std::size_t slot = index / PaletteColorsPerSlot;
    const std::string caption =
        slot < PaletteSlotCount ? trimmed(PaletteSlots[slot].caption) : "Colour";
    return caption + " " + std::to_string(index % PaletteColorsPerSlot + 1);
}

// --- GIMP palette ---------------------------------------------------------------------------

PaletteWords readGpl(const std::string &text, const std::string &fileName)
{
    const std::vector<std::string> lines = splitLines(text);
    // The test for no lines comes first because an empty file has no lines[0].
    if (lines.empty() || trimmed(lines[0]) != "GIMP Palette")
        malformed(fileName, 1, "expected \"GIMP Palette\"");
    PaletteWords words;
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const std::string line = trimmed(lines[n]);
        // These lines are skipped wherever they stand, and before the colour check, which would
        // refuse them. Blank lines between colours are therefore fine here, unlike in readPal.
        if (line.empty() || line[0] == '#' || line.compare(0, 5, "Name:") == 0)
            continue;
        if (line.compare(0, 8, "Columns:") == 0) {
            std::vector<int> columns(1);
            std::string rest;
            // 0 to 256 as GIMP takes it; readChannels stops at 255, so 256 is let through here.
            const std::string value = trimmed(line.substr(8));
            // The column count is checked and then dropped, as it concerns GIMP's display and has
            // no counterpart in PaletteWords. Demanding an empty `rest` refuses a value such as "4
            // 8".
            if (value != "256" && (!readChannels(value, columns, rest) || !rest.empty()))
                malformed(fileName, n + 1,
                          "the column count " + shown(value) + " is not a number from 0 to 256");
            continue;
        }
        // The colour's name ends up in `rest` and is ignored: position alone decides which slot a
        // colour belongs to.
        std::vector<int> rgb(3);
        std::string rest;
        if (!readChannels(line, rgb, rest))
            malformed(fileName, n + 1,
                      shown(line) + " is not a colour: expected red, green and blue, each 0 to "
                                    "255, then an optional name");
        words.push_back(wordOf(rgb[0], rgb[1], rgb[2]));
    }
    return words;
}

std::string writeGpl(const PaletteWords &words)
{
    std::string out = "GIMP Palette\nName: Tintora\nColumns: 4\n#\n";
    char line[64];
    for (std::size_t i = 0; i < words.size(); ++i) {
        const Rgb c = rgbOf(words[i]);
        // Three numbers up to 255 and the tab take 12 characters, so the buffer has room. The name
        // is joined afterwards as a string, so a long caption cannot be cut off.
        std::snprintf(line, sizeof line, "%3d %3d %3d\t", c.r, c.g, c.b);
        out += line + colorName(i) + "\n";
    }
    return out;
}

// --- JASC palette ---------------------------------------------------------------------------

PaletteWords readPal(const std::string &text, const std::string &fileName)
{
    const std::vector<std::string> lines = splitLines(text);
    // Gives "" past the end, so a file cut short within its three header lines fails the checks
    // below with a line number instead of being indexed out of range.
    auto line = [&lines](std::size_t n) { return n < lines.size() ? trimmed(lines[n]) : ""; };
    if (line(0) != "JASC-PAL")
        malformed(fileName, 1, "expected \"JASC-PAL\"");
    if (line(1) != "0100")
        malformed(fileName, 2, "expected the version \"0100\"");
    std::size_t count = 0;
    {
        const std::string value = line(2);
        // The text is vetted before std::stoul, which would throw exceptions of its own for a
        // non-number. Five digits limit the count to 99999, which fits an unsigned long.
        bool ok = !value.empty() && value.size() <= 5;
        for (char c : value)
            ok = ok && c >= '0' && c <= '9';
        if (!ok)
            malformed(fileName, 3, shown(value) + " is not a colour count");
        count = std::stoul(value);
    }
    PaletteWords words;
    std::size_t n = 3;
    // n is declared outside the loop because both checks after it need to know where reading
    // stopped. A blank line among the colours is not skipped but fails as a colour.
    for (; n < lines.size() && words.size() < count; ++n) {
        const std::string colour = line(n);
        std::vector<int> rgba(3);
        std::string rest;
        bool ok = readChannels(colour, rgba, rest);
        // Some pixel-art tools write an alpha value after blue.
        if (ok && !trimmed(rest).empty()) {
            std::vector<int> alpha(1);
            std::string after;
            // For "255 0 0 128" the first call leaves " 128" in `rest`, and this one reads 128 and
            // leaves nothing. Alpha must be 0 to 255 and end the line; its value is then dropped.
            ok = readChannels(rest, alpha, after) && trimmed(after).empty();
        }
        if (!ok)
            malformed(fileName, n + 1,
                      shown(colour) + " is not a colour: expected red, green and blue, each 0 to "
                                      "255, and an optional alpha");
        words.push_back(wordOf(rgba[0], rgba[1], rgba[2]));
    }
    // Here the loop ran out of lines, so n + 1 is the line where the next colour was due.
    if (words.size() < count)
        malformed(fileName, n + 1,
                  "the file ends after " + std::to_string(words.size()) + " of the " +
                      std::to_string(count) + " colours its count line gives");
    // Goes on from the first line the colour loop left. Blank lines at the end pass; without this
    // check, a count line that is too small would silently drop colours.
    for (; n < lines.size(); ++n)
        if (!line(n).empty())
            malformed(fileName, n + 1,
                      "more colours than the " + std::to_string(count) + " that line 3 gives");
    return words;
}

std::string writePal(const PaletteWords &words)
{
    // CRLF: GIMP's reader, among others, splits these files on CRLF only.
    std::string out = "JASC-PAL\r\n0100\r\n" + std::to_string(words.size()) + "\r\n";
    char line[32];
    for (std::uint16_t word : words) {
        const Rgb c = rgbOf(word);
        std::snprintf(line, sizeof line, "%d %d %d\r\n", c.r, c.g, c.b);
        out += line;
    }
    return out;
}

// --- hex lines ------------------------------------------------------------------------------

PaletteWords readHex(const std::string &text, const std::string &fileName)
{
    const std::vector<std::string> lines = splitLines(text);
    PaletteWords words;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string line = trimmed(lines[n]);
        if (line.empty())
            continue;
        // One "#" is optional, and unlike in readGpl it does not start a comment: "#ff8000" is a
        // colour, "# sky" an error.
        const std::string digits = line[0] == '#' ? line.substr(1) : line;
        bool ok = digits.size() == 6;
        int channel[3] = {0, 0, 0};
        for (std::size_t i = 0; ok && i < 6; ++i) {
            const int v = HexDigitValue(digits[i]);
            ok = v >= 0;
            // Two digits go to each channel: "ff8000" gives 15 * 16 + 15 = 255, then 8 * 16 + 0 =
            // 128, then 0. A bad digit spoils its channel, but ok then ends the loop and the
            // channels go unused.
            channel[i / 2] = channel[i / 2] * 16 + v;
        }
        if (!ok)
            malformed(fileName, n + 1,
                      shown(line) + " is not a colour: expected six hex digits "
                                    "rrggbb, with or without \"#\"");
        words.push_back(wordOf(channel[0], channel[1], channel[2]));
    }
    return words;
}

std::string writeHex(const PaletteWords &words)
{
    std::string out;
    char line[16];
    for (std::uint16_t word : words) {
        const Rgb c = rgbOf(word);
        // The padding to two digits is needed: 8 has to become "08", or readHex would find fewer
        // than six digits.
        std::snprintf(line, sizeof line, "%02x%02x%02x\n", c.r, c.g, c.b);
        out += line;
    }
    return out;
}

// --- JSON, the object of `tintora-cli list --json` -----------------------------------------

struct JsonValue {
    // Tells which of the fields below to read. Boolean does not record whether it was true or
    // false, as readJson accepts neither anywhere.
    enum Kind { Null, Boolean, Number, String, Array, Object } kind = Null;
    // Where the value starts, so that readJson can still name the line of a wrong value once
    // parsing is over.
    std::size_t line = 1;
    bool integer = false;         // a Number without fraction or exponent that fits 64 bits
    std::int64_t number = 0;      // its value
    std::string text;             // a String
    std::vector<JsonValue> items; // an Array
    std::vector<std::pair<std::string, JsonValue>> members; // an Object, in file order
};

// A strict reader of standard JSON (RFC 8259), enough for small files of our own.
class JsonReader {
public:
    // Both arguments are kept by reference and must outlive the reader. The parsed values own
    // their strings and do not depend on it.
    JsonReader(const std::string &text, const std::string &fileName)
        : text_(text), fileName_(fileName)
    {
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0)
            at_ = 3;
    }

    // Takes any kind of value as the root, leaving it to readJson to demand an object. It reads to
    // the end of the text, so a reader serves for one call.
    JsonValue document()
    {
        JsonValue value = parseValue(0);
        skipSpace();
        if (at_ < text_.size())
            fail("unexpected text after the JSON object");
        return value;
    }

    [[noreturn]] void fail(const std::string &what) const { malformed(fileName_, line_, what); }

private:
    void skipSpace()
    {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            // Lines are counted nowhere else. That suffices because a raw line feed can only stand
            // between tokens: parseString refuses one inside a string.
            if (c == '\n')
                ++line_;
            else if (c != ' ' && c != '\t' && c != '\r')
                break;
            ++at_;
        }
    }

    // Leaves at_ on the returned character, so callers consume it with a plain ++at_.
    char peek()
    {
        skipSpace();
        if (at_ >= text_.size())
            fail("the file ends inside the JSON object");
        return text_[at_];
    }

    void expect(char c)
    {
        if (peek() != c)
            fail(std::string("expected '") + c + "'");
        ++at_;
    }

    JsonValue parseValue(int depth)
    {
        // Each nested object or array is a further recursive call, with depth 0 at the root. The
        // limit keeps a file of endless opening brackets from exhausting the stack.
        if (depth > 32)
            fail("the JSON is nested too deeply");
        const char c = peek();
        JsonValue value;
        // Taken after peek(), which has passed the blank lines before the value; any earlier, it
        // could name the line of the preceding token.
        value.line = line_;
        if (c == '{') {
            value.kind = JsonValue::Object;
            ++at_;
            // An empty object needs its own exit because the loop insists on a key. That
            // insistence also refuses a comma before the closing brace.
            if (peek() == '}') {
                ++at_;
                return value;
            }
            for (;;) {
                if (peek() != '"')
                    fail("expected a key in quotes");
                std::string key = parseString();
                expect(':');
                // Repeated keys are all kept, in file order, which is what lets readJson notice
                // and refuse them.
                value.members.emplace_back(std::move(key), parseValue(depth + 1));
                if (peek() == ',') {
                    ++at_;
                    continue;
                }
                expect('}');
                return value;
            }
        }
        if (c == '[') {
            value.kind = JsonValue::Array;
            ++at_;
            if (peek() == ']') {
                ++at_;
                return value;
            }
            for (;;) {
                value.items.push_back(parseValue(depth + 1));
                if (peek() == ',') {
                    ++at_;
                    continue;
                }
                expect(']');
                return value;
            }
        }
        if (c == '"') {
            value.kind = JsonValue::String;
            value.text = parseString();
            return value;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            parseNumber(value);
            return value;
        }
        for (const char *word : {"true", "false", "null"}) {
            const std::string w = word;
            // Compares just the word's length, so "truex" passes here; the x then fails in the
            // caller, which wants a comma, a closing bracket or the end.
            if (text_.compare(at_, w.size(), w) == 0) {
                at_ += w.size();
                value.kind = w == "null" ? JsonValue::Null : JsonValue::Boolean;
                return value;
            }
        }
        fail("expected a JSON value");
    }

    // at_ must stand on the opening quote, as both calls have checked. The text is read directly,
    // not through peek(), because blanks inside a string belong to it.
    std::string parseString()
    {
        ++at_; // the opening quote
        std::string out;
        for (;;) {
            if (at_ >= text_.size())
                fail("the file ends inside a string");
            const char c = text_[at_++];
            if (c == '"')
                return out;
            if (static_cast<unsigned char>(c) < 0x20)
                fail("a control character inside a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size())
                fail("the file ends inside a string");
            const char e = text_[at_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned code = 0;
                for (int i = 0; i < 4; ++i) {
                    // At the end of the text -1 stands in for a digit, so a cut-off escape fails
                    // like a wrong one. For the digits 0041, code goes 0, 0, 4, then 4 * 16 + 1 =
                    // 65, the letter A.
                    const int v = at_ < text_.size() ? HexDigitValue(text_[at_]) : -1;
                    if (v < 0)
                        fail("a \\u escape needs four hex digits");
                    code = code * 16 + static_cast<unsigned>(v);
                    ++at_;
                }
                // Captions are plain ASCII; anything else only has to be kept apart from them.
                if (code < 0x80)
                    out += static_cast<char>(code);
                else
                    out += '?';
                break;
            }
            default:
                fail(std::string("an unknown escape \\") + e + " inside a string");
            }
        }
    }

    void parseNumber(JsonValue &value)
    {
        value.kind = JsonValue::Number;
        const std::size_t from = at_;
        auto digits = [this] {
            const std::size_t start = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
                ++at_;
            return at_ - start;
        };
        const bool negative = text_[at_] == '-';
        if (negative)
            ++at_;
        const std::size_t intStart = at_;
        const std::size_t intDigits = digits();
        // JSON allows no leading zeros: "0" and "10" pass, while "01" and a lone "-" fail.
        if (intDigits == 0 || (intDigits > 1 && text_[intStart] == '0'))
            fail("a malformed number");
        // A fraction or exponent clears this even for a whole value, so 1.0 and 1e2 are valid JSON
        // but readJson refuses them as a slot number or colour word.
        bool integer = true;
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            integer = false;
            if (digits() == 0)
                fail("a malformed number");
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            integer = false;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'))
                ++at_;
            if (digits() == 0)
                fail("a malformed number");
        }
        // Eighteen nines still lie below the 64-bit maximum of 9223372036854775807, so std::stoll
        // cannot overflow. A longer number remains valid JSON but is not marked as an integer, and
        // integerIn turns it down.
        value.integer = integer && intDigits <= 18;
        if (value.integer) {
            value.number = std::stoll(text_.substr(intStart, intDigits));
            if (negative)
                value.number = -value.number;
        }
        value.text = text_.substr(from, at_ - from);
    }

    const std::string &text_;
    const std::string &fileName_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Parses the whole text before checking its meaning, so a syntax error near the end is reported
// ahead of a wrong value near the start. The pointers taken below lead into root, which has to
// stay alive and unchanged.
PaletteWords readJson(const std::string &text, const std::string &fileName)
{
    JsonReader reader(text, fileName);
    const JsonValue root = reader.document();
    auto fail = [&fileName](const JsonValue &at, const std::string &what) {
        malformed(fileName, at.line, what);
    };
    // The integer test guards the range test: for 1.5, number keeps its default of 0, which would
    // otherwise pass as a colour word.
    auto integerIn = [&fail](const JsonValue &v, std::int64_t low, std::int64_t high,
                             const std::string &name) {
        if (v.kind != JsonValue::Number || !v.integer || v.number < low || v.number > high)
            fail(v, name + " must be a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high));
        return v.number;
    };
    if (root.kind != JsonValue::Object)
        fail(root, "expected a JSON object {\"slots\": [...]}");
    const JsonValue *slots = nullptr;
    for (const auto &[key, value] : root.members) {
        if (key != "slots")
            fail(value, "unknown key \"" + key + "\" (expected \"slots\")");
        if (slots)
            fail(value, "\"slots\" given twice");
        slots = &value;
    }
    if (!slots || slots->kind != JsonValue::Array)
        fail(slots ? *slots : root, "expected \"slots\" with an array of slots");

    // Ordered by slot number, so the result is in slot order however the file lists them. A slot
    // left out is no error here: each slot adds four words and may occur once, so the list then
    // falls short of 48 and PaletteSlotBytes refuses it before later colours could land in the
    // wrong slot.
    std::map<std::int64_t, PaletteWords> bySlot;
    for (const JsonValue &entry : slots->items) {
        if (entry.kind != JsonValue::Object)
            fail(entry, "each slot must be an object {\"slot\": ..., \"words\": [...]}");
        const JsonValue *number = nullptr, *caption = nullptr, *offset = nullptr, *words = nullptr;
        for (const auto &[key, value] : entry.members) {
            // Points at the pointer this key fills, so a single check and a single assignment
            // below serve all four keys. A null field means an unknown key; a filled one means a
            // repeat.
            const JsonValue **field = key == "slot"      ? &number
                                      : key == "caption" ? &caption
                                      : key == "offset"  ? &offset
                                      : key == "words"   ? &words
                                                         : nullptr;
            if (!field)
                fail(value, "unknown key \"" + key + "\" in a slot");
            if (*field)
                fail(value, "\"" + key + "\" given twice in a slot");
            *field = &value;
        }
        if (!number || !words)
            fail(entry, "a slot needs \"slot\" and \"words\"");
        // The range check has to come before the table access: slots count from 1 in the file and
        // from 0 in PaletteSlots, so a slot 0 would index before the first entry.
        const std::int64_t n =
            integerIn(*number, 1, static_cast<std::int64_t>(PaletteSlotCount), "\"slot\"");
        const TPaletteSlot &slot = PaletteSlots[static_cast<std::size_t>(n - 1)];
        if (bySlot.count(n))
            fail(*number, "slot " + std::to_string(n) + " given twice");
        // Caption and offset are there for people reading the file; a mismatch means the file
        // was made for another table.
        if (caption && (caption->kind != JsonValue::String || caption->text != slot.caption))
            fail(*caption,
                 "slot " + std::to_string(n) + " has the caption " + jsonString(slot.caption));
        if (offset && integerIn(*offset, 0, 0xFFFFFFFF, "\"offset\"") != slot.offset)
            fail(*offset,
                 "slot " + std::to_string(n) + " lies at offset " + std::to_string(slot.offset));
        if (words->kind != JsonValue::Array)
            fail(*words, "\"words\" must be an array of colour words");
        if (words->items.size() != PaletteColorsPerSlot)
            fail(*words, "slot " + std::to_string(n) + " has " +
                             std::to_string(words->items.size()) + " colours, a slot has 4");
        PaletteWords &out = bySlot[n];
        // The full 16 bits are allowed, so bit 15 survives in JSON.
        for (const JsonValue &word : words->items)
            out.push_back(static_cast<std::uint16_t>(integerIn(word, 0, 0xFFFF, "a colour word")));
    }
    PaletteWords all;
    for (const auto &[n, words] : bySlot)
        all.insert(all.end(), words.begin(), words.end());
    return all;
}

std::string writeJson(const PaletteWords &words)
{
    std::string out = "{\"slots\": [";
    // The condition rounds up: six words make two slots, since 1 * 4 < 6, and the second slot is
    // filled up with two zeros. No words give an empty array.
    for (std::size_t slot = 0; slot * PaletteColorsPerSlot < words.size(); ++slot) {
        if (slot > 0)
            out += ", ";
        out += "{\"slot\": " + std::to_string(slot + 1);
        // Words beyond the slot table have no caption or offset, and the check keeps the index
        // within PaletteSlots.
        if (slot < PaletteSlotCount)
            out += ", \"caption\": " + jsonString(PaletteSlots[slot].caption) +
                   ", \"offset\": " + std::to_string(PaletteSlots[slot].offset);
        out += ", \"words\": [";
        for (std::size_t i = 0; i < PaletteColorsPerSlot; ++i) {
            const std::size_t at = slot * PaletteColorsPerSlot + i;
            if (i > 0)
                out += ", ";
            out += at < words.size() ? std::to_string(words[at]) : "0";
        }
        out += "]}";
    }
    return out + "]}\n";
}

std::string lowerCase(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

// Extensions must be lower case and include the dot, because PaletteFormatFor compares them with a
// lower-cased one. A new row also means a larger array size, here and in the header.
const std::array<TPaletteFormat, 4> PaletteFormats = {{
    {".gpl", "GIMP Palette", readGpl, writeGpl},
    {".pal", "JASC Palette", readPal, writePal},
    {".hex", "Hex Colours", readHex, writeHex},
    {".json", "Tintora JSON", readJson, writeJson},
}};

const TPaletteFormat &PaletteFormatFor(const std::string &path)
{
    // The directories are cut off first, or the dot in "maps.v2/colours" would pass for the start
    // of an extension.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    const std::string extension = dot == std::string::npos ? "" : lowerCase(name.substr(dot));
    for (const TPaletteFormat &format : PaletteFormats)
        if (extension == format.extension)
            return format;
    throw PaletteFileError(path + " is not a palette file type Tintora knows: name it .gpl, .pal, "
                                  ".hex or .json");
}

PaletteWords ReadPaletteWords(const TRomImage &image)
{
    PaletteWords words;
    for (const TPaletteSlot &slot : PaletteSlots) {
        const PaletteBytes bytes = ReadPalette(image, slot);
        // Low byte first: the bytes 0x1F and 0x7C make 0x7C1F. All 16 bits are kept.
        for (std::size_t i = 0; i < PaletteSlotSize; i += 2)
            words.push_back(static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8));
    }
    return words;
}

std::vector<std::pair<std::size_t, PaletteBytes>> PaletteSlotBytes(const PaletteWords &words,
                                                                   const std::string &fileName)
{
    // This check keeps the indexing below in range: the highest index is 11 * 4 + 3 = 47. Surplus
    // words are passed over without an error; UnusedColoursNote supplies the sentence about them.
    if (words.size() < PaletteFileColors)
        throw PaletteFileError(fileName + " has " + std::to_string(words.size()) +
                               (words.size() == 1 ? " colour" : " colours") +
                               "; the twelve palettes take exactly 48");
    std::vector<std::pair<std::size_t, PaletteBytes>> slots;
    for (std::size_t slot = 0; slot < PaletteSlotCount; ++slot) {
        PaletteBytes bytes;
        for (std::size_t i = 0; i < PaletteColorsPerSlot; ++i) {
            const std::uint16_t word = words[slot * PaletteColorsPerSlot + i];
            // Splits a word the way ReadPaletteWords joins it: 0x7C1F becomes 0x1F, then 0x7C.
            bytes[2 * i] = static_cast<std::uint8_t>(word & 0xFF);
            bytes[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
        }
        slots.emplace_back(slot, bytes);
    }
    return slots;
}

std::string UnusedColoursNote(const PaletteWords &words, const std::string &fileName)
{
    // Too few colours also give "", as PaletteSlotBytes reports those.
    if (words.size() <= PaletteFileColors)
        return "";
    return fileName + " has " + std::to_string(words.size()) + " colours; the first " +
           std::to_string(PaletteFileColors) + " were used.";
}

PaletteWords LoadPaletteFile(const std::string &path)
{
    // Chosen before reading, so a path with an unknown extension fails before ReadFileBytes is
    // called.
    const TPaletteFormat &format = PaletteFormatFor(path);
    // A palette file is a few kilobytes: anything far larger was chosen by mistake, and reading
    // it whole could take the memory of the work not yet saved.
    const TReadLimit limit{PaletteFileLimit, [](const std::string &file, std::uint64_t size) {
                               throw PaletteFileError(
                                   file + " has " + std::to_string(size) +
                                   " bytes, too many for a palette file (at most 1 MiB)");
                           }};
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path, limit);
    // The path doubles as the file name in the reader's messages. Building the string from a range
    // keeps zero bytes, which would end a C string early.
    return format.read(std::string(bytes.begin(), bytes.end()), path);
}

void SavePaletteFile(const std::string &path, const PaletteWords &words)
{
    // The whole text is made first, so an unknown extension throws before the file at path is
    // touched.
    const std::string text = PaletteFormatFor(path).write(words);
    WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}
