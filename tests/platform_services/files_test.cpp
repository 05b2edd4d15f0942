/*
 * Tests the way from a file name to typed values: search paths find the file, the property list
 * reader turns its bytes into a tree of values, and lenient conversions read numbers and text out
 * of that tree. Files are written to a temporary directory for each test that needs them. Bad
 * input of any tested kind has to end in an empty result or a default value. The last part builds
 * hostile binary lists by hand to check the limits applied before parsing.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using eng::Value;

namespace {

// Gives each test its own directory with two roots, res and extra, that can serve as search paths.
// Only res/sound exists below them, so write() can't reach other subdirectories unless the test
// creates them.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/varnello-files-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so the template has to be a writable array and not
        // a pointer to a literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        fs::create_directories(root_ + "/res/sound");
        fs::create_directories(root_ + "/extra");
    }
    void TearDown() override { fs::remove_all(root_); }
    void write(const std::string& rel, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the test reads it back.
        std::ofstream(root_ + "/" + rel, std::ios::binary) << text;
    }
    std::string root_;
};

// Mixes numbers stored as strings with properly typed ones, because both forms have to read as
// numbers. The entries include padding, a plain word and values too large for an int.
const char* kCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>balls</key><array>
    <dict>
      <key>img</key><string>ball1.png</string>
      <key>price</key><string>250</string>
      <key>count</key><integer>12</integer>
      <key>negative</key><integer>-3</integer>
      <key>scale</key><real>0.75</real>
      <key>free</key><true/>
      <key>padded</key><string> 42abc</string>
      <key>word</key><string>star</string>
      <key>huge</key><string>99999999999999</string>
      <key>big</key><integer>5000000000</integer>
    </dict>
  </array>
  <key>density</key><real>6</real>
</dict></plist>)";

}  // namespace

TEST_F(FilesTest, SearchPathsAreTriedInOrder) {
    eng::FileService files;
    files.addSearchPath(root_ + "/res");
    // The trailing slash is deliberate: the joined path expected below must not contain a double
    // slash.
    files.addSearchPath(root_ + "/extra/");
    write("res/char.plist", "first");
    write("extra/char.plist", "second");
    write("extra/only_extra.txt", "x");
    // The length is given because the string would otherwise end at the embedded zero, after 3 of
    // its 6 bytes.
    write("res/sound/button.mp3", std::string("ID3\0\1\2", 6));

    EXPECT_EQ(files.fullPathFor("char.plist"), root_ + "/res/char.plist");
    EXPECT_EQ(files.fullPathFor("only_extra.txt"), root_ + "/extra/only_extra.txt");
    EXPECT_EQ(files.fullPathFor("missing.png"), "");
    EXPECT_EQ(files.fullPathFor("sound"), "");  // a directory is not a file
    // An absolute path skips the search: it yields the copy in extra although res comes first.
    EXPECT_EQ(files.fullPathFor(root_ + "/extra/char.plist"), root_ + "/extra/char.plist");
    EXPECT_EQ(files.readText("char.plist").value_or("?"), "first");
    auto bytes = files.readBytes("sound/button.mp3");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 6u);  // binary content, embedded zero included
    EXPECT_FALSE(files.readText("missing.png"));
    EXPECT_FALSE(files.exists("missing.png"));
}

TEST(ValueConversion, LenientConversionsTable) {
    struct Case {
        const char* what;
        Value v;
        int asInt;
        std::string asString;
    };
    // Text is parsed as an integer from its first non-blank character up to the first one that
    // doesn't fit, so "12.9" gives 12 and "star" gives 0. Results outside the int range stop at
    // INT_MAX or INT_MIN. asString keeps the full value, so 5000000000 survives there although
    // asInt cannot hold it.
    const Case cases[] = {
        {"numeric string", Value::fromString("250"), 250, "250"},
        {"negative string", Value::fromString("-17"), -17, "-17"},
        {"leading blanks and trailing text", Value::fromString("  42abc"), 42, "  42abc"},
        {"decimal point stops the parse", Value::fromString("12.9"), 12, "12.9"},
        {"word", Value::fromString("star"), 0, "star"},
        {"empty string", Value::fromString(""), 0, ""},
        {"overflowing string saturates", Value::fromString("99999999999999"), INT_MAX,
         "99999999999999"},
        {"underflowing string saturates", Value::fromString("-99999999999999"), INT_MIN,
         "-99999999999999"},
        {"integer", Value::fromInt(12), 12, "12"},
        {"negative integer", Value::fromInt(-3), -3, "-3"},
        {"integer beyond int saturates", Value::fromInt(5000000000LL), INT_MAX, "5000000000"},
        {"real truncates", Value::fromReal(0.75), 0, "0.75"},
        {"real", Value::fromReal(6), 6, "6"},
        {"true", Value::fromBool(true), 1, "true"},
        {"null", Value(), 0, ""},
        {"map", Value::fromMap({}), 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.asInt(), c.asInt) << c.what;
        EXPECT_EQ(c.v.asString(), c.asString) << c.what;
    }
}

TEST(ValueConversion, MissingFieldsReadAsNull) {
    // Reading an absent key, or treating a number as a map, gives null or an empty container, so
    // lookups can be chained without checking each step.
    Value m = Value::fromMap({{"a", Value::fromInt(1)}});
    EXPECT_TRUE(m["b"].isNull());
    EXPECT_EQ(m["b"].asInt(), 0);
    EXPECT_EQ(m["b"].asString(), "");
    EXPECT_TRUE(m["a"]["deeper"].isNull());  // not a map: every field is missing
    EXPECT_TRUE(m["b"].asVector().empty());
    EXPECT_TRUE(Value::fromInt(3).asMap().empty());
}

TEST_F(FilesTest, ReadsAnXmlPropertyListIntoValues) {
    write("res/char.plist", kCatalogue);
    eng::FileService files;
    files.addSearchPath(root_ + "/res");
    auto v = eng::readPlistFile(files, "char.plist");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->type(), Value::Type::Map);
    EXPECT_DOUBLE_EQ((*v)["density"].asDouble(), 6.0);
    const auto& balls = (*v)["balls"].asVector();
    // An assertion that stops the test, because balls[0] below would read past the end of an empty
    // list.
    ASSERT_EQ(balls.size(), 1u);
    const Value& b = balls[0];
    EXPECT_EQ(b["img"].asString(), "ball1.png");
    EXPECT_EQ(b["price"].asInt(), 250);
    // The type written in the file is kept: an integer element stays an integer and is turned into
    // text only on request.
    EXPECT_EQ(b["count"].type(), Value::Type::Integer);
    EXPECT_EQ(b["count"].asString(), "12");
    EXPECT_EQ(b["negative"].asInt(), -3);
    EXPECT_EQ(b["scale"].type(), Value::Type::Real);
    EXPECT_TRUE(b["free"].asBool());
    EXPECT_EQ(b["padded"].asInt(), 42);
    EXPECT_EQ(b["word"].asInt(), 0);
    EXPECT_EQ(b["huge"].asInt(), INT_MAX);
    EXPECT_EQ(b["big"].asString(), "5000000000");
    EXPECT_EQ(b["missing"].asInt(), 0);
    EXPECT_EQ(b["missing"].asString(), "");
}

TEST(Plist, BinaryPropertyListsAreReadToo) {
    // bplist00 holding the dictionary {"a": 1}.
    const unsigned char bin[] = {'b',  'p',  'l', 'i',  's',  't',  '0',  '0',  0xd1, 0x01,
                                 0x02, 0x51, 'a', 0x10, 0x01, 0x08, 0x0b, 0x0d, 0,    0,
                                 0,    0,    0,   0,    0x01, 0x01, 0,    0,    0,    0,
                                 0,    0,    0,   0x03, 0,    0,    0,    0,    0,    0,
                                 0,    0,    0,   0,    0,    0,    0,    0,    0,    0x0f};
    // The length has to be passed, since the data contains zero bytes at which a C string would
    // end.
    auto v = eng::parsePlist(std::string(reinterpret_cast<const char*>(bin), sizeof bin));
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["a"].asInt(), 1);
}

TEST_F(FilesTest, BrokenOrMissingPropertyListIsNulloptNotACrash) {
    // Four kinds of failure are covered: a file cut off inside a tag, an empty file, a file that
    // isn't there, and text that is no property list.
    write("res/broken.plist", "<plist><dict><key>a</key><integer>1</inte");
    write("res/empty.plist", "");
    eng::FileService files;
    files.addSearchPath(root_ + "/res");
    EXPECT_FALSE(eng::readPlistFile(files, "broken.plist"));
    EXPECT_FALSE(eng::readPlistFile(files, "empty.plist"));
    EXPECT_FALSE(eng::readPlistFile(files, "absent.plist"));
    EXPECT_FALSE(eng::parsePlist("not a plist at all"));
}

namespace {

// A binary property list of arrays: object i holds the references refs[i] (an empty list
// makes an integer), object 0 is the top.
std::string binaryPlist(const std::vector<std::vector<uint32_t>>& refs) {
    std::string out = "bplist00";
    std::vector<uint32_t> offsets;
    // Appends v with the highest byte first, as the format requires: be(258, 4) adds the bytes 0,
    // 0, 1, 2.
    auto be = [&out](uint64_t v, int width) {
        for (int k = width - 1; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xff);
    };
    for (const auto& r : refs) {
        // Taken before the object is appended and counted from the start of the file, so object 0
        // is at 8, right after the header.
        offsets.push_back(static_cast<uint32_t>(out.size()));
        if (r.empty()) {
            out += "\x10\x01";
            continue;
        }
        // The count shares a byte with the array marker, so a list may hold at most 14 references;
        // 15 would announce a separate length field.
        out += static_cast<char>(0xA0 | r.size());
        for (uint32_t ref : r) be(ref, 4);
    }
    // Has to be read before the loop below makes the output longer.
    uint64_t table = out.size();
    for (uint32_t o : offsets) be(o, 4);
    // The two fours are the byte widths of offsets and references and must match the be(..., 4)
    // calls above.
    out += std::string(6, '\0') + "\x04\x04";
    be(refs.size(), 8);
    be(0, 8);
    be(table, 8);
    return out;
}

// libplist recurses once per level and copies a shared object for every reference to it:
// both are measured on the bytes before it sees them.
TEST(Plist, NestingAndSharingAreBoundedBeforeParsing) {
    std::string why;
    // Makes depth arrays in which object i refers width times to object i + 1; the last object is
    // an integer. chain(2, 2) has only 3 objects but expands to 1 + 2 + 4 = 7 values.
    auto chain = [](int depth, int width) {
        std::vector<std::vector<uint32_t>> refs(depth + 1);
        for (int i = 0; i < depth; ++i) refs[i].assign(width, static_cast<uint32_t>(i + 1));
        return binaryPlist(refs);
    };
    // 200 levels stay below the limit of 256, so both the check and the full parse have to accept
    // them.
    EXPECT_TRUE(eng::plistWithinLimits(chain(200, 1), &why)) << why;
    EXPECT_TRUE(eng::parsePlist(chain(200, 1)).has_value());

    EXPECT_FALSE(eng::plistWithinLimits(chain(300, 1), &why));
    EXPECT_NE(why.find("nested more than 256"), std::string::npos) << why;
    // 40 levels of two references each: 2^40 values once expanded, from 40 small objects.
    EXPECT_FALSE(eng::plistWithinLimits(chain(40, 2), &why));
    EXPECT_NE(why.find("more than 1000000 values"), std::string::npos) << why;
    EXPECT_FALSE(eng::parsePlist(chain(40, 2)).has_value());
    // Objects 0 and 1 refer to each other, so following the references would never end.
    EXPECT_FALSE(eng::plistWithinLimits(binaryPlist({{1}, {0}}), &why));
    EXPECT_NE(why.find("contains itself"), std::string::npos) << why;

    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    // The closing tags sit inside a comment and a CDATA section, where they close nothing, so the
    // real depth is 300. A scan that counted them would see almost no nesting.
    for (int i = 0; i < 300; ++i) xml += "<array><!-- </array></array> --><![CDATA[</array>]]>";
    EXPECT_FALSE(eng::plistWithinLimits(xml, &why)) << "closing tags in comments count";
}

}  // namespace
