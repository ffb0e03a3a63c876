// Reading a user's files: a size limit that holds for endless devices too,
// nesting refused before anything recurses, and messages that name the file
// in the host's words and show no raw control characters or broken bytes.
#include "refhost/json_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "refhost/bad_input.hpp"
#include "support/scratch.hpp"

namespace {

// The message of the BadInput `read` throws; a failure when it throws none.
template <class Read>
std::string refusal(Read read) {
    try {
        read();
    } catch (const refhost::BadInput& error) {
        return error.what();
    }
    ADD_FAILURE() << "no BadInput";
    return {};
}

bool printable(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

TEST(JsonFile, ReadsUpToTheSizeLimitAndRefusesMoreNamingFileAndLimit) {
    const support::ScratchDirectory files;
    const auto atLimit = files.write("at_limit.json", "{}" + std::string(refhost::largestInputFile - 2, ' '));
    EXPECT_TRUE(refhost::readJsonFile(atLimit).empty());

    const auto overLimit = files.write("over_limit.json", "{}" + std::string(refhost::largestInputFile - 1, ' '));
    // A device that never ends is refused as soon as it has given more than the limit.
    for (const std::string& path : {overLimit, std::string("/dev/zero")}) {
        EXPECT_EQ(refusal([&] { refhost::readJsonFile(path); }),
                  "cannot read " + path + ": it is larger than 16 MiB, the most a file given to the host may have");
    }
    EXPECT_EQ(refusal([&] { refhost::readJsonFile(files.path().string()); }),
              "cannot read " + files.path().string() + ": it is a directory");
}

TEST(JsonFile, NestingIsCountedOutsideTextsOnly) {
    const auto nested = [](int levels, const std::string& inner = "") {
        return std::string(static_cast<std::size_t>(levels), '[') + inner +
               std::string(static_cast<std::size_t>(levels), ']');
    };
    const std::string deepText = "\"" + std::string(500, '[') + "\\\"" + std::string(500, '{') + "\"";
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {nested(refhost::deepestJsonNesting), true},
        {nested(refhost::deepestJsonNesting + 1), false},
        {"{\"a\": " + nested(refhost::deepestJsonNesting - 1) + "}", true},
        {"{\"a\": " + nested(refhost::deepestJsonNesting) + "}", false},
        // Brackets in texts, an escaped quote among them, are no nesting.
        {nested(refhost::deepestJsonNesting - 1, deepText), true},
        {"{\"" + std::string(300, '{') + "\": " + nested(refhost::deepestJsonNesting - 1) + "}", true},
        // Closing brackets that close nothing do not make room for more.
        {"]]]]" + nested(refhost::deepestJsonNesting + 1), false},
    };
    for (const auto& [text, accepted] : cases) {
        SCOPED_TRACE(text.substr(0, 120));
        if (accepted) {
            EXPECT_NO_THROW(refhost::parseJsonText(text, "nested.json"));
        } else {
            EXPECT_EQ(refusal([&] { refhost::parseJsonText(text, "nested.json"); }),
                      "nested.json is not valid JSON: arrays and objects nest deeper than 100 levels");
        }
    }
}

TEST(JsonFile, ParseErrorsNameTheFileAndShowNoRawBytes) {
    const std::string cases[] = {
        "{\"tag\": \"A\xFF"
        "B\"}",  // a byte that is no UTF-8
        "{\"tag\": \"A\x01"
        "B\"}",             // a control character in a text
        "{\"tag\": \xC3}",  // half a UTF-8 sequence outside a text
        "{\"tag\": tru\x7F}",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        const auto message = refusal([&] { refhost::parseJsonText(text, "values.json"); });
        EXPECT_EQ(message.rfind("values.json is not valid JSON: ", 0), 0U) << message;
        EXPECT_EQ(message.find("json.exception"), std::string::npos) << message;
        EXPECT_TRUE(printable(message)) << message;
        EXPECT_EQ(refhost::printableText(message), message) << "bytes that are no UTF-8 in " << message;
    }
}

TEST(JsonFile, ArraysOfManyObjectsAreRead) {
    std::string text = "[";
    constexpr int count = 100'000;
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "{\"n\": " : ",{\"n\": ") + std::to_string(i) + "}";
    }
    text += "]";
    const auto parsed = refhost::parseJsonText(text, "array.json");
    ASSERT_EQ(parsed.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(parsed.back()["n"], count - 1);
}

TEST(PrintableText, EscapesControlCharactersAndBytesThatAreNoUtf8) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain text", "plain text"},
        {std::string("AB\0CD", 5), "AB\\u0000CD"},
        {"bell\x07 tab\t del\x7F", "bell\\u0007 tab\\u0009 del\\u007F"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xF0\x9F\x8C\xA1",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xF0\x9F\x8C\xA1"},
        {"A\xFF"
         "B",
         "A\\xFFB"},
        {"half \xC3", "half \\xC3"},
        {"\xC3(", "\\xC3("},
        {"overlong \xC0\x80", "overlong \\xC0\\x80"},
        {"overlong \xE0\x80\xAF", "overlong \\xE0\\x80\\xAF"},
        {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
        {"past U+10FFFF \xF4\x90\x80\x80", "past U+10FFFF \\xF4\\x90\\x80\\x80"},
        {"lone continuation \x80", "lone continuation \\x80"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(refhost::printableText(text), shown) << testing::PrintToString(text);
    }
    // Names in messages are quoted once they hold either.
    EXPECT_EQ(refhost::shownText("tag"), "tag");
    EXPECT_EQ(refhost::shownText(std::string("a\0b", 3)), "\"a\\u0000b\"");
    EXPECT_EQ(refhost::shownText("a\xFF"), "\"a\xEF\xBF\xBD\"");
}

}  // namespace
