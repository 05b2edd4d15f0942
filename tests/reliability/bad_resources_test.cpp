// The real game, started headless on a copy of the shipped resources with one file broken:
// it must still reach its home screen, say in one log line which file was bad, and leave
// the profile exactly as a run on good resources leaves it (a bad resource is never a
// reason to write the profile).
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

#include "host/run_binary.cpp"

namespace fs = std::filesystem;

namespace {

using Mutation = std::function<void(const fs::path& file)>;

struct BadResource {
    const char* name;
    const char* file;  // relative to the resource root
    Mutation mutate;
    // What the log must name; "" = the file's name, nullptr = nothing to log (the reader
    // recovers the whole document, as libplist does for a list missing its last tag).
    const char* logged = "";
};

std::string slurp(const fs::path& p) {
    return hosttest::readFile(p.string());
}
void spit(const fs::path& p, const std::string& s) {
    hosttest::writeFile(p.string(), s);
}

Mutation removed() {
    return [](const fs::path& f) { fs::remove(f); };
}
Mutation replaced(std::string text) {
    return [text](const fs::path& f) { spit(f, text); };
}
Mutation edited(std::function<std::string(std::string)> edit) {
    return [edit](const fs::path& f) { spit(f, edit(slurp(f))); };
}
Mutation copiedFrom(std::string source) {
    return [source](const fs::path& f) {
        fs::copy_file(source, f, fs::copy_options::overwrite_existing);
    };
}
std::string withoutLast(std::string s, const std::string& what) {
    size_t at = s.rfind(what);
    return at == std::string::npos ? s : s.substr(0, at);
}
std::string crlf(const std::string& s) {
    return std::regex_replace(s, std::regex("\n"), "\r\n");
}
std::string sub(const std::string& s, const char* pattern, const char* with) {
    return std::regex_replace(s, std::regex(pattern), with,
                              std::regex_constants::format_first_only);
}

std::string deeplyNested(int depth) {
    std::string s = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i) s += "<array>";
    for (int i = 0; i < depth; ++i) s += "</array>";
    return s + "</plist>";
}
// The 24 bytes a PNG reader looks at first: signature and header chunk.
std::string pngHeader(uint32_t w, uint32_t h) {
    std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t v : {w, h})
        for (int k = 3; k >= 0; --k) s += static_cast<char>((v >> (8 * k)) & 0xff);
    return s + std::string("\x08\x06\0\0\0\0\0\0\0", 9);
}

struct GameRun {
    hosttest::RunResult result;
    std::string dumpText;
    rapidjson::Document dump;
};

class BadResources : public ::testing::TestWithParam<BadResource> {
protected:
    static GameRun play(const std::string& dir, const std::string& resources) {
        GameRun run;
        const std::string dumpPath = dir + "/dump.json";
        run.result =
            hosttest::runVarnello({"--headless", "--frames", "150", "--resources", resources,
                                   "--profile", dir + "/profile.db", "--lang", "en", "--seed", "7",
                                   "--clock", "1798761600", "--tz", "UTC", "--dump", dumpPath});
        run.dumpText = hosttest::readFile(dumpPath);
        run.dump.Parse(run.dumpText.c_str());
        return run;
    }
    static std::string homeClass(const rapidjson::Document& d) {
        if (d.HasParseError() || !d.IsObject() || !d.HasMember("scene")) return "";
        std::ostringstream classes;
        const auto& scene = d["scene"];
        if (scene.HasMember("children"))
            for (const auto& child : scene["children"].GetArray())
                if (child.HasMember("class")) classes << child["class"].GetString() << ' ';
        return classes.str();
    }
    static std::map<std::string, int> profileOf(const rapidjson::Document& d) {
        std::map<std::string, int> out;
        if (d.HasParseError() || !d.IsObject() || !d.HasMember("profile")) return out;
        for (const auto& m : d["profile"].GetObject()) out[m.name.GetString()] = m.value.GetInt();
        return out;
    }
    static const GameRun& good() {
        // The folder goes when the program ends; the run's results are kept in memory.
        static struct Folder {
            std::string path = hosttest::freshDirectory("reliability-good");
            ~Folder() {
                std::error_code ec;
                fs::remove_all(path, ec);
            }
        } folder;
        static GameRun run = play(folder.path, VARNELLO_RESOURCE_DIR);
        return run;
    }
};

TEST_P(BadResources, GameStartsLogsTheFileAndLeavesTheProfileAlone) {
    const BadResource& c = GetParam();
    const GameRun& base = good();
    ASSERT_EQ(base.result.status, 0) << base.result.err;
    ASSERT_FALSE(homeClass(base.dump).empty());

    const std::string dir = hosttest::freshDirectory(std::string("reliability-") + c.name);
    const fs::path resources = fs::path(dir) / "resources";
    fs::copy(VARNELLO_RESOURCE_DIR, resources, fs::copy_options::recursive);
    c.mutate(resources / c.file);

    GameRun run = play(dir, resources.string());
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(homeClass(run.dump), homeClass(base.dump)) << run.result.err;
    EXPECT_EQ(profileOf(run.dump), profileOf(base.dump));
    if (c.logged) {
        const std::string needle = *c.logged ? c.logged : fs::path(c.file).filename().string();
        EXPECT_NE(run.result.err.find(needle), std::string::npos)
            << "no log line names " << needle << "; the log was:\n"
            << run.result.err;
    }
    fs::remove_all(dir);
}

const BadResource kCases[] = {
    {"LanguageMissing", "lang_en.json", removed()},
    {"LanguageEmpty", "lang_en.json", replaced("")},
    {"LanguageNoClosingBrace", "lang_en.json",
     edited([](std::string s) { return withoutLast(s, "}"); })},
    {"LanguageNotAnObject", "lang_en.json", replaced("[\"lb_play\", 12]")},
    {"LanguageWrongValueType", "lang_en.json", edited([](std::string s) {
         return std::regex_replace(s, std::regex(": *\"[^\"]*\""), ": 12");
     })},
    {"LanguageMissingKeys", "lang_en.json", replaced("{\"lb_again\": \"Retry\"}")},
    {"CatalogueMissing", "char.plist", removed()},
    {"CatalogueEmpty", "char.plist", replaced("")},
    {"CatalogueNoClosingTag", "char.plist",
     edited([](std::string s) { return withoutLast(s, "</plist>"); }), nullptr},
    {"CatalogueRootIsAnArray", "char.plist",
     replaced("<?xml version=\"1.0\"?><plist "
              "version=\"1.0\"><array><integer>1</integer></array></plist>")},
    {"CatalogueBallsIsAString", "char.plist", edited([](std::string s) {
         return sub(s, "<key>balls</key>\\s*<array>", "<key>balls</key><string>x</string><array>");
     })},
    {"CatalogueNumberOverflows", "char.plist", edited([](std::string s) {
         return std::regex_replace(s, std::regex("<integer>[0-9]+</integer>"),
                                   "<integer>99999999999999999999999</integer>");
     })},
    {"AtlasMissing", "anim.plist", removed()},
    {"AtlasGarbage", "anim.plist", replaced("garbage{{{<plist")},
    {"AtlasNoClosingTag", "anim.plist",
     edited([](std::string s) { return withoutLast(s, "</plist>"); }), nullptr},
    {"AtlasFrameMissing", "anim.plist", edited([](std::string s) {
         return sub(s, "<key>circle.png</key>\\s*<dict>[^\n]*</dict>", "");
     }),
     "no atlas frame named circle.png"},
    {"AtlasFrameOutsideItsPicture", "anim.plist", edited([](std::string s) {
         return sub(s, "<integer>1468</integer>", "<integer>2147483000</integer>");
     })},
    {"AtlasPictureMissing", "anim.png", removed()},
    // Nested far deeper than any list of ours: refused before the parser recurses into it.
    {"CatalogueNestedDeep", "char.plist", replaced(deeplyNested(200000)), "nested more than 256"},
    {"AtlasNestedDeep", "customize.plist", replaced(deeplyNested(200000)), "nested more than 256"},
    {"ManifestNestedDeep", "pictures.plist", replaced(deeplyNested(200000)),
     "nested more than 256"},
    // Densities that would make pictures thousands of units wide.
    {"AtlasDensityTiny", "anim.plist", edited([](std::string s) {
         return sub(s, "<key>density</key><real>6</real>", "<key>density</key><real>0.2</real>");
     }),
     "density 0.2 lies outside"},
    {"ManifestDensityTiny", "pictures.plist", edited([](std::string s) {
         return sub(s, "<key>density</key><real>6</real>", "<key>density</key><real>0.01</real>");
     }),
     "density 0.01 lies outside"},
    {"ManifestDensityNearZero", "pictures.plist",
     edited([](std::string s) { return sub(s, "<real>2</real>", "<real>1e-07</real>"); }),
     "density 1e-07 of background_solid.png"},
    // A small file that claims a picture of gigabytes.
    {"PictureBomb", "title.png", replaced(pngHeader(30000, 30000)), "30000 x 30000 pixels"},
    {"AtlasCoordinatesAsText", "anim.plist", edited([](std::string s) {
         return sub(s, "<key>x</key><integer>1080</integer>", "<key>x</key><string>1080</string>");
     }),
     "not a number"},
};

INSTANTIATE_TEST_SUITE_P(Startup, BadResources, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Resources saved on another system: a byte-order mark and CRLF line ends are read as if
// they were not there, so the game starts with nothing to complain about.
TEST(ForeignLineEnds, BomAndCrlfReadLikeTheShippedFiles) {
    const std::string dir = hosttest::freshDirectory("reliability-crlf");
    const fs::path resources = fs::path(dir) / "resources";
    fs::copy(VARNELLO_RESOURCE_DIR, resources, fs::copy_options::recursive);
    for (const char* f : {"lang_en.json", "char.plist", "anim.plist"}) {
        const fs::path p = resources / f;
        spit(p, "\xEF\xBB\xBF" + crlf(slurp(p)));
    }
    // and the catalogue as a binary property list
    copiedFrom(std::string(VARNELLO_RESOURCE_DIR) +
               "/../fuzz/corpus/plist/char-binary.plist")(resources / "char.plist");
    auto r = hosttest::runVarnello({"--headless", "--frames", "150", "--resources",
                                    resources.string(), "--profile", dir + "/profile.db", "--lang",
                                    "en", "--dump", dir + "/dump.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(hosttest::readFile(dir + "/dump.json").find("\"profile\""), std::string::npos);
    fs::remove_all(dir);
}

// A profile that is not a database at all: moved aside, a fresh one started, the game
// plays on. The garbage is kept for whoever wants to look at it.
TEST(BadProfile, GarbageProfileIsMovedAsideAndTheGameStarts) {
    const std::string dir = hosttest::freshDirectory("reliability-profile");
    hosttest::writeFile(dir + "/profile.db", std::string(5000, '\x5a') + "not a database");
    auto r =
        hosttest::runVarnello({"--headless", "--frames", "150", "--profile", dir + "/profile.db",
                               "--lang", "en", "--dump", dir + "/dump.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    int kept = 0;
    for (const auto& e : fs::directory_iterator(dir))
        kept += e.path().filename().string().rfind("profile.db.broken-", 0) == 0 &&
                slurp(e.path()).find("not a database") != std::string::npos;
    EXPECT_EQ(kept, 1);
    EXPECT_NE(hosttest::readFile(dir + "/dump.json").find("\"profile\""), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
