// SPDX-License-Identifier: Apache-2.0
// Foundation services: arguments, paths, atomic writes, JSON, URLs.

#include "platform/foundation.h"
#include "platform/url.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Checks the foundation helpers by calling them directly, without a window: UTF-8 repair,
// arguments, paths, atomic writes, sorted JSON and URLs. Several tests walk a table of cases and
// print the case when one fails. The AtomicWriteTest cases each work in a fresh directory, so
// counting its entries shows whether a write left a temporary behind. The tests for arguments and
// TMPDIR change state of the whole process; the second puts its variable back. The constant here
// is U+FFFD in UTF-8, which takes the place of invalid bytes.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(FoundationTest, RepairUtf8ReplacesEachMaximalInvalidSubpart) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // Expected values follow the Unicode "maximal subpart" practice (Unicode 15, §3.9, table 3-8).
    const Case cases[] = {
        {"valid text with emoji", "Study 65 \xF0\x9F\x8C\x8C", "Study 65 \xF0\x9F\x8C\x8C"},
        {"lone continuation byte", "a\x80z", "a" + kReplacement + "z"},
        {"truncated three-byte sequence", "a\xE2\x82z", "a" + kReplacement + "z"},
        {"truncated at the end", "ab\xF0\x9F\x8C", "ab" + kReplacement},
        {"overlong two-byte", "\xC0\xAF", kReplacement + kReplacement},
        {"surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
        {"invalid byte FF", "--tab\xFF", "--tab" + kReplacement},
        {"empty", "", ""},
    };
    // Bytes that begin a sequence correctly and then break off become one mark together, so F0 9F
    // 8C gives one. C0 cannot begin any sequence and AF cannot stand alone, so they give two. A0
    // may not follow ED, so ED A0 80 gives three.
    for (const auto& c : cases) EXPECT_EQ(repairUtf8(c.input), c.expected) << c.name;
}

TEST(FoundationTest, ProcessArgumentsComeBackRepairedAndComplete) {
    // The closing null is laid out as in a real argv and is not part of the count of 6. The last
    // argument ends in a lead byte without its continuation, so it needs repair.
    const char* argv[] = {"/bin/app", "--tab", "studio", "--tab=x", "stray", "bad\xC3", nullptr};
    setProcessArguments(6, argv);
    EXPECT_EQ(processArguments(),
              (std::vector<std::string>{"/bin/app", "--tab", "studio", "--tab=x", "stray", "bad" + kReplacement}));
    // The second call replaces the earlier list instead of adding to it, and this overload repairs
    // its text as well.
    setProcessArguments(std::vector<std::string>{"x", "\xFE"});
    EXPECT_EQ(processArguments(), (std::vector<std::string>{"x", kReplacement}));
}

TEST(FoundationTest, PathsJoinWithExactlyOneSlash) {
    struct Case {
        const char* directory;
        const char* component;
        const char* expected;
    };
    // Slashes on both sides of the join collapse: "/tmp//" and "/receipt.json" have three between
    // them and end up with one. The root directory keeps its only slash.
    const Case cases[] = {{"/tmp", "receipt.json", "/tmp/receipt.json"},
                          {"/tmp/", "receipt.json", "/tmp/receipt.json"},
                          {"/tmp//", "/receipt.json", "/tmp/receipt.json"},
                          {"/", "receipt.json", "/receipt.json"},
                          {"", "receipt.json", "receipt.json"}};
    for (const auto& c : cases)
        EXPECT_EQ(appendingPathComponent(c.directory, c.component), c.expected)
            << "\"" << c.directory << "\" + \"" << c.component << "\"";
}

TEST(FoundationTest, TemporaryDirectoryFollowsTmpdir) {
    const char* saved = getenv("TMPDIR");
    // Copied, because the setenv calls below may overwrite the text that getenv pointed to.
    // Afterwards the pointer serves only as a sign that the variable was set.
    const std::string previous = saved ? saved : "";
    setenv("TMPDIR", "/var/tmp/x", 1);
    EXPECT_EQ(temporaryDirectory(), "/var/tmp/x");
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(temporaryDirectory(), "/tmp");
    unsetenv("TMPDIR");
    EXPECT_EQ(temporaryDirectory(), "/tmp");
    // If the variable was not set at the start, the unsetenv above has already restored that. The
    // checks use EXPECT so that a failure still reaches this line.
    if (saved) setenv("TMPDIR", previous.c_str(), 1);
}

class AtomicWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array; the
        // path is copied from it afterwards.
        char pattern[] = "/tmp/platform-atomic-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A file that cannot be opened reads as empty text, so the callers compare with text that is
    // not empty.
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Counts direct entries of any kind, links and folders included, without looking inside
    // folders. The empty braces stand for the end iterator.
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }

    fs::path dir_;
};

TEST_F(AtomicWriteTest, ReplacesTheFileAndLeavesNothingElse) {
    const fs::path target = dir_ / "receipt.json";
    ASSERT_TRUE(writeStringAtomically(target, "first"));
    ASSERT_TRUE(writeStringAtomically(target, "second 🌀"));
    EXPECT_EQ(read(target), "second 🌀");
    // Just the target is left: a temporary from either write would make this 2.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWriteTest, ReplacesASymlinkInsteadOfFollowingIt) {
    const fs::path elsewhere = dir_ / "elsewhere.txt";
    const fs::path target = dir_ / "receipt.json";
    { std::ofstream(elsewhere) << "untouched"; }
    // Writing through the link would change the file it points to; the write has to put a new file
    // in the link's own place.
    fs::create_symlink(elsewhere, target);
    ASSERT_TRUE(writeStringAtomically(target, "new"));
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(read(elsewhere), "untouched");
}

TEST_F(AtomicWriteTest, FailureIsReportedAndLeavesNoTemporaryFile) {
    // A directory at the target cannot be replaced by a file.
    const fs::path target = dir_ / "occupied";
    fs::create_directory(target);
    std::string error;
    EXPECT_FALSE(writeStringAtomically(target, "text", &error));
    // The message has to name the path that could not be written.
    EXPECT_NE(error.find("occupied"), std::string::npos) << error;
    // The one entry is the directory made above.
    EXPECT_EQ(entries(), 1u);

    // The parent folder does not exist. The write has to fail and must not create it, so the count
    // stays at 1.
    EXPECT_FALSE(writeStringAtomically((dir_ / "missing" / "file.json").string(), "text", &error));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWriteTest, StaleTemporariesOfOurOwnAreRemovedAndNothingElse) {
    const fs::path target = dir_ / "receipt.json";
    const fs::path elsewhere = dir_ / "elsewhere.txt";
    { std::ofstream(elsewhere) << "untouched"; }
    // Old enough unless a case says otherwise.
    enum class Kind { file, freshFile, link, folder, foreignFile };
    struct Case {
        const char* name;
        const char* entry;
        // Decides how the entry is made on disk: its type, its age and, for foreignFile, its
        // owner.
        Kind kind;
        bool removed;
    };
    const Case cases[] = {
        {"a temporary left by a cut-short write", "receipt.json.aZ09xY", Kind::file, true},
        {"another one", "receipt.json.QQQQQQ", Kind::file, true},
        {"one being written right now", "receipt.json.fresh1", Kind::freshFile, false},
        {"five letters", "receipt.json.abcde", Kind::file, false},
        {"seven letters", "receipt.json.abcdefg", Kind::file, false},
        {"not a letter or digit", "receipt.json.ab-de_", Kind::file, false},
        {"another file's temporary", "other.json.aZ09xY", Kind::file, false},
        {"the receipt's name without the dot", "receipt.jsonXaZ09xY", Kind::file, false},
        {"a link of our pattern", "receipt.json.link01", Kind::link, false},
        {"a folder of our pattern", "receipt.json.fold01", Kind::folder, false},
        {"another user's file", "receipt.json.other1", Kind::foreignFile, false},
    };
    // Five minutes back, which the removal has to treat as abandoned, unlike a file written a
    // moment ago.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    bool foreignMade = false;
    for (const Case& c : cases) {
        const fs::path entry = dir_ / c.entry;
        switch (c.kind) {
        case Kind::link: fs::create_symlink(elsewhere, entry); break;
        case Kind::folder: fs::create_directory(entry); break;
        // Covers the plain, fresh and foreign files, which start out the same and are told apart
        // below.
        default: std::ofstream(entry) << "x";
        }
        // A fresh file keeps its present time. Links are left out because setting the time follows
        // them and would change elsewhere.txt instead.
        if (c.kind != Kind::freshFile && c.kind != Kind::link) fs::last_write_time(entry, old);
        // Only root can give a file away; elsewhere that case is not made.
        if (c.kind == Kind::foreignFile) {
            foreignMade = ::chown(entry.c_str(), geteuid() + 1, getegid()) == 0;
            // Without the change of owner this would be an old file of ours with a matching name.
            // It would be removed as well and make the count below 3 instead of 2.
            if (!foreignMade) fs::remove(entry);
        }
    }
    // Written first, so that the removal runs with the real file beside the leftovers and has to
    // spare it.
    ASSERT_TRUE(writeStringAtomically(target, "receipt"));

    // The two are the entries ending in aZ09xY and QQQQQQ that begin with the full target name.
    EXPECT_EQ(removeStaleTemporaries(target.string()), 2u);
    for (const Case& c : cases) {
        if (c.kind == Kind::foreignFile && !foreignMade) continue;
        // symlink_status looks at the entry itself, so the link is judged by its own presence and
        // not by that of its target.
        EXPECT_EQ(!fs::exists(fs::symlink_status(dir_ / c.entry)), c.removed) << c.name;
    }
    EXPECT_EQ(read(target), "receipt");
    EXPECT_EQ(read(elsewhere), "untouched");
    // A directory that does not exist counts as nothing to remove.
    EXPECT_EQ(removeStaleTemporaries((dir_ / "missing" / "receipt.json").string()), 0u);
}

TEST(JsonTest, PrettyPrintsWithSortedKeysAtEveryLevel) {
    nlohmann::json value = {{"zeta", 1}, {"alpha", {{"y", true}, {"b", "🌀"}}}, {"mid", nullptr}};
    auto text = prettySortedJson(value);
    // The result may be absent, and the lines below read through it, so the test has to stop here
    // if it is.
    ASSERT_TRUE(text);
    // Order is checked by position in the text. The quotes are part of the search, so "b" cannot
    // match inside a longer word.
    EXPECT_LT(text->find("\"alpha\""), text->find("\"mid\""));
    EXPECT_LT(text->find("\"mid\""), text->find("\"zeta\""));
    EXPECT_LT(text->find("\"b\""), text->find("\"y\""));
    EXPECT_NE(text->find('\n'), std::string::npos);
    // Parsing the text again shows that sorting and indenting changed no value, the emoji and the
    // null included.
    EXPECT_EQ(nlohmann::json::parse(*text), value);
}

TEST(JsonTest, TextThatIsNotUtf8CannotBeSerialised) {
    // The JSON library accepts any bytes in a string and finds the bad one only when writing text;
    // that failure has to arrive here as a missing result.
    EXPECT_FALSE(prettySortedJson(nlohmann::json{{"key", "bad\xFF"}}));
}

TEST(UrlTest, ParsesWhatAUrlParserAcceptsAndNothingElse) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {{"http://127.0.0.1:18788/ide#study-65", true},
                          {"http://127.0.0.1:18788/halvane?scenario=hurricane", true},
                          {"http://127.0.0.1:18788/halvane?scenario=", true},
                          {"http://127.0.0.1:18788/halvane?scenario=sky shield", false},
                          {"http://127.0.0.1:18788/a\tb", false},
                          {"http://127.0.0.1:18788/bad%zz", false},
                          // An escape may stand for any byte.
                          {"http://127.0.0.1:18788/halvane?scenario=a%00b", true},
                          {"http://127.0.0.1:18788/halvane?scenario=%FF%C3", true},
                          {"http://127.0.0.1:port/", false},
                          {"", false}};
    for (const auto& c : cases) EXPECT_EQ(URL::fromString(c.text).has_value(), c.valid) << "\"" << c.text << "\"";

    auto url = URL::fromString("http://127.0.0.1:18788/halvane?scenario=quiet#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "http://127.0.0.1:18788/halvane?scenario=quiet#top");
    EXPECT_EQ(url->scheme(), "http");
    EXPECT_EQ(url->host(), "127.0.0.1");
    EXPECT_EQ(url->port(), 18788);
    EXPECT_EQ(url->path(), "/halvane");
    EXPECT_EQ(url->query(), "scenario=quiet");
    EXPECT_EQ(url->fragment(), "top");
    // Without a port in the text the result is -1, not the scheme's usual port.
    EXPECT_EQ(URL::fromString("http://example.org")->port(), -1);
    // Components come back as written.
    auto encoded = URL::fromString("http://127.0.0.1:18788/a%2Fb?scenario=%00%C3%A9%FF#x%20y");
    ASSERT_TRUE(encoded);
    // Decoding %2F would turn one path segment into two, "/a/b".
    EXPECT_EQ(encoded->path(), "/a%2Fb");
    EXPECT_EQ(encoded->query(), "scenario=%00%C3%A9%FF");
    EXPECT_EQ(encoded->fragment(), "x%20y");

    const URLRequest request(*url, URLRequestCachePolicy::UseProtocolCachePolicy, std::chrono::seconds(60));
    EXPECT_EQ(static_cast<int>(request.cachePolicy), 0);
    // The interval is given in seconds and compared in milliseconds: 60 s is 60000 ms.
    EXPECT_EQ(request.timeoutInterval, std::chrono::milliseconds(60000));
}

TEST(UrlTest, QueryValuesKeepOnlyUnreservedCharacters) {
    EXPECT_EQ(percentEncodeQueryValue("sky-shield_1.0~"), "sky-shield_1.0~");
    // Escapes are made for each byte, not each character: é is C3 A9 in UTF-8 and becomes two of
    // them.
    EXPECT_EQ(percentEncodeQueryValue("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
    // The length is given because a plain literal would end at the zero byte and leave only "a".
    EXPECT_EQ(percentEncodeQueryValue(std::string_view("a\0b", 3)), "a%00b");
    EXPECT_EQ(percentEncodeQueryValue(""), "");
}

// The hand-written encoder that GLib's replaced: every byte alone, then random
// texts, must come out the same from both.
std::string handPercentEncode(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, since a byte of 0x80 or more could be negative as a plain char, and the shift
    // below would then give an index outside the table.
    for (unsigned char c : text) {
        // Written as plain ranges, so the answer does not depend on the locale as isalnum would.
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high half of the byte comes first: 0xC3 gives 12 and 3, so the output is "%C3".
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

TEST(UrlTest, QueryValueEncodingMatchesTheHandWrittenEncoder) {
    // The counter is an int because an 8-bit one would wrap round before reaching 256 and the loop
    // would not end.
    for (int byte = 0; byte < 256; ++byte) {
        const std::string text(1, static_cast<char>(byte));
        EXPECT_EQ(percentEncodeQueryValue(text), handPercentEncode(text)) << "byte " << byte;
    }
    // A fixed seed gives the same texts on each run with the same library, so a failure can be
    // repeated.
    std::mt19937 random(27);
    std::uniform_int_distribution<int> length(0, 40), byte(0, 255);
    for (int i = 0; i < 2000; ++i) {
        // Lengths run from 0 to 40, so empty texts can come up too; the zero bytes are filled in
        // next.
        std::string text(static_cast<std::size_t>(length(random)), '\0');
        for (char& c : text) c = static_cast<char>(byte(random));
        // ASSERT stops at the first difference instead of reporting up to 2000 of them.
        ASSERT_EQ(percentEncodeQueryValue(text), handPercentEncode(text)) << "random text " << i;
    }
}

}  // namespace
}  // namespace platform
