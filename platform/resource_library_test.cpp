/*
 * Checks the resource library reader through its public functions, with three kinds of input: real
 * fixture libraries, images assembled byte by byte, and damaged copies of the fixtures. Each kind
 * runs in PE32 and PE32+ form. For crafted images the builders nest: a string block or menu goes
 * into SingleResource, whose tree goes into BuildImage, and the result is written to a temporary
 * directory because LoadLibrary takes a path. A load answers either a handle above kAppInstance or
 * an error number below 32.
 */
#include "platform/resource_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

using namespace std::string_literals;

namespace {

std::string FixturePath(const char* name) {
    return std::string(ZAL_PLATFORM_FIXTURE_DIR) + "/" + name;
}

// A library loaded for one test, freed when the test ends.
class Loaded {
  public:
    explicit Loaded(const std::string& path) : module_(LoadLibrary(path.c_str())) {}
    ~Loaded() {
        if (module_ >= 32) {
            FreeLibrary(module_);
        }
    }
    // A copy would free the same handle, leaving the other object with a library that is already
    // gone.
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    ModuleHandle module() const { return module_; }

  private:
    ModuleHandle module_;
};

// The buffer starts full of 'x', so the first NUL must come from LoadString, and it has to stand
// exactly at the returned length.
std::string Text(ModuleHandle module, unsigned id, int room = 256) {
    std::vector<char> buffer(static_cast<std::size_t>(room) + 1, 'x');
    const int length = LoadString(module, id, buffer.data(), room);
    EXPECT_EQ(std::strlen(buffer.data()), static_cast<std::size_t>(length)) << "string " << id;
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// The menu as one line: popups as "caption{...}", commands as "caption=id", separators as "-".
std::string Describe(const std::vector<MenuItem>& items) {
    std::string out;
    for (const MenuItem& item : items) {
        if (!out.empty()) {
            out += ' ';
        }
        switch (item.kind) {
            case MenuItem::Kind::Popup:
                out += item.caption + "{" + Describe(item.children) + "}";
                break;
            case MenuItem::Kind::Command:
                out += item.caption + "=" + std::to_string(item.id);
                break;
            case MenuItem::Kind::Separator:
                out += "-";
                break;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The fixture library, built by windres and ld, once as PE32+ and once converted to PE32.

class FixtureLibrary : public ::testing::TestWithParam<const char*> {
  protected:
    Loaded library_{FixturePath(GetParam())};
    ModuleHandle module() const { return library_.module(); }
};

TEST_P(FixtureLibrary, FindsStringsAtTheEdgesOfTheirBlocks) {
    ASSERT_GT(module(), kAppInstance);
    EXPECT_EQ(Text(module(), 0), "zero");
    EXPECT_EQ(Text(module(), 15), "fifteen");
    EXPECT_EQ(Text(module(), 16), "sixteen");
    EXPECT_EQ(Text(module(), 65535), "last");
    // Ids are grouped in blocks of 16. The first six are empty entries in blocks that exist: 1002
    // shares its block, 992 to 1007, with 1000 and 1001. The last two exceed 16 bits: 65536 cut to
    // its low word would be 0 and find "zero".
    for (const unsigned missing : {1u, 14u, 17u, 999u, 1002u, 65534u, 65536u, 70000u}) {
        char buffer[8] = "x";
        EXPECT_EQ(LoadString(module(), missing, buffer, sizeof buffer), 0) << missing;
        EXPECT_STREQ(buffer, "") << missing;
    }
}

TEST_P(FixtureLibrary, ConvertsTextsToWindows1252) {
    // Characters that Windows-1252 lacks (Omega, an emoji written as a surrogate pair) become
    // one '?' each; the rest, including the 0x80-0x9F range, keeps its code page byte.
    EXPECT_EQ(Text(module(), 1000),
              "Gr\xFC\xDF"
              "e \x80 \x82quoted\x91 ?mega ? end");
}

TEST_P(FixtureLibrary, GivesNestedMenusWithSeparators) {
    Menu menu;
    ASSERT_TRUE(LoadMenu(module(), "menuMain", menu));
    EXPECT_EQ(Describe(menu.items),
              "&File{&Open=101 - &Recent{&1 First=111 &More{&Deep=121}} - E&xit=102} "
              "&\xDC"
              "ber=103");
}

TEST_P(FixtureLibrary, GivesMenuExMenus) {
    Menu menu;
    ASSERT_TRUE(LoadMenu(module(), "menuEx", menu));
    // A MENUEX id is 32 bits wide; a command carries its low word.
    EXPECT_EQ(Describe(menu.items),
              "&Edit{&Cut=301 - &Paste Special{&Text=311}} &Wide Id=" + std::to_string(0x2345));
}

TEST_P(FixtureLibrary, MatchesMenuNamesWithoutRegardToCase) {
    for (const char* name : {"lowercase", "LOWERCASE", "LowerCase"}) {
        Menu menu;
        ASSERT_TRUE(LoadMenu(module(), name, menu)) << name;
        EXPECT_EQ(Describe(menu.items), "&Only=201");
    }
    Menu menu;
    ASSERT_TRUE(LoadMenu(module(), "MENUMAIN", menu));
    EXPECT_EQ(menu.items.size(), 2u);
}

TEST_P(FixtureLibrary, MissingMenuLeavesTheMenuAlone) {
    Menu menu;
    menu.items.resize(3);
    // "42" names a menu whose name is a number; a name asked for as text never finds it.
    for (const char* name : {"menu", "menuMain2", "42", ""}) {
        EXPECT_FALSE(LoadMenu(module(), name, menu)) << name;
    }
    EXPECT_FALSE(LoadMenu(module(), nullptr, menu));
    EXPECT_EQ(menu.items.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(BothImageFormats, FixtureLibrary,
                         ::testing::Values("FIXTURE.DLL", "FIXTURE32.DLL"));

// ---------------------------------------------------------------------------------------------
// LoadString's room, and the handles.

TEST(LoadString, CutsTheTextToOneLessThanTheRoom) {
    Loaded library(FixturePath("FIXTURE.DLL"));
    ASSERT_GT(library.module(), kAppInstance);
    const std::string full = "12345678901234567890";
    // The NUL takes one place of the room: 20 characters need a room of 21, a room of 20 gives 19,
    // and a room of 1 holds only the NUL.
    const struct {
        int room;
        int length;
    } cases[] = {{1, 0}, {2, 1}, {5, 4}, {20, 19}, {21, 20}, {22, 20}, {256, 20}};
    for (const auto& c : cases) {
        std::vector<char> buffer(static_cast<std::size_t>(c.room) + 4, 'x');
        EXPECT_EQ(LoadString(library.module(), 1001, buffer.data(), c.room), c.length) << c.room;
        EXPECT_EQ(std::string(buffer.data()), full.substr(0, static_cast<std::size_t>(c.length)));
        EXPECT_EQ(buffer[static_cast<std::size_t>(c.room)], 'x') << "wrote past the room";
    }
    char untouched[4] = "abc";
    EXPECT_EQ(LoadString(library.module(), 1001, untouched, 0), 0);
    EXPECT_EQ(LoadString(library.module(), 1001, untouched, -5), 0);
    EXPECT_STREQ(untouched, "abc");
    EXPECT_EQ(LoadString(library.module(), 1001, nullptr, 10), 0);
}

TEST(ModuleHandles, AreDistinctAndAboveTheProgramsOwnModule) {
    const ModuleHandle first = LoadLibrary(FixturePath("FIXTURE.DLL").c_str());
    const ModuleHandle second = LoadLibrary(FixturePath("FIXTURE32.DLL").c_str());
    ASSERT_GT(first, kAppInstance);
    ASSERT_GT(second, kAppInstance);
    EXPECT_NE(first, second);

    FreeLibrary(first);
    char buffer[16];
    EXPECT_EQ(LoadString(first, 0, buffer, sizeof buffer), 0);
    Menu menu;
    EXPECT_FALSE(LoadMenu(first, "menuMain", menu));
    // Freeing again, or freeing what was never loaded, changes nothing.
    FreeLibrary(first);
    FreeLibrary(kAppInstance);
    FreeLibrary(0);
    FreeLibrary(123456789);
    EXPECT_EQ(Text(second, 0), "zero");

    // Handles are not reused, so a stale one cannot reach a library loaded later.
    const ModuleHandle third = LoadLibrary(FixturePath("FIXTURE.DLL").c_str());
    EXPECT_NE(third, first) << "a freed handle came back";
    FreeLibrary(third);
    FreeLibrary(second);
}

TEST(ModuleHandles, ProgramsOwnModuleHasOnlyTheFallbackMenu) {
    char buffer[16] = "x";
    for (const unsigned id : {0u, 16u, 5252u}) {
        EXPECT_EQ(LoadString(kAppInstance, id, buffer, sizeof buffer), 0);
    }
    Menu menu;
    ASSERT_TRUE(LoadMenu(kAppInstance, "menuMain", menu));
    EXPECT_EQ(Describe(menu.items), "E&xit=2008");
    EXPECT_FALSE(LoadMenu(kAppInstance, "other", menu));
}

// ---------------------------------------------------------------------------------------------
// Files that are not libraries.

TEST(LoadLibrary, FailsWithTheWindowsNumbers) {
    TempDir dir;
    std::string tooLarge = dir.file("large.dll");
    {
        // Just over the limit, as a sparse file.
        FILE* file = std::fopen(tooLarge.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(ftruncate(fileno(file), 16 * 1024 * 1024 + 1), 0);
        std::fclose(file);
    }
    // The numbers split on whether there is a regular file to read: a directory or an empty path
    // counts as not found, while wrong content, even none, is an invalid format.
    const struct {
        std::string path;
        ModuleHandle expected;
    } cases[] = {
        {dir.file("missing.dll"), kLoadFileNotFound},
        {dir.file("missing/inside.dll"), kLoadFileNotFound},
        {dir.path(), kLoadFileNotFound},
        {"", kLoadFileNotFound},
        {dir.write("empty.dll", ""), kLoadInvalidFormat},
        {dir.write("text.dll", "This is not a library.\r\n"), kLoadInvalidFormat},
        {dir.write("mz.dll", "MZ"), kLoadInvalidFormat},
        {tooLarge, kLoadInvalidFormat},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadLibrary(c.path.c_str()), c.expected) << c.path;
    }
    EXPECT_EQ(LoadLibrary(nullptr), kLoadFileNotFound);
}

// ---------------------------------------------------------------------------------------------
// Hand-built images, for trees that no resource compiler writes.

void Put16(std::string& bytes, std::size_t at, std::uint16_t value) {
    // Growth fills the gap with zeros, so the builders set only nonzero fields. Existing bytes are
    // overwritten in place, which lets a test patch a finished tree.
    if (bytes.size() < at + 2) {
        bytes.resize(at + 2, '\0');
    }
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    Put16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
    Put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// Image addresses and file offsets differ: the section is addressed at 0x1000 but stored at 0x200,
// so address 0x1058 is found at file offset 0x258.
constexpr std::uint32_t kRsrcRva = 0x1000;
// Set in the second word of a directory entry, this bit marks the rest as the offset of a further
// directory; without it the word leads to a data entry.
constexpr std::uint32_t kSubdirectory = 0x80000000u;

// A PE image whose one section, at kRsrcRva, holds `rsrc` as its resource directory.
std::string BuildImage(const std::string& rsrc, bool pe32plus) {
    std::string image;
    Put16(image, 0, 0x5A4D);  // "MZ"
    Put32(image, 0x3C, 0x40);
    Put32(image, 0x40, 0x00004550);  // "PE\0\0"
    const std::size_t coff = 0x44;
    // The optional header is a fixed part of 112 or 96 bytes plus 16 data directories of 8 bytes:
    // 112 + 128 = 240 and 96 + 128 = 224.
    const std::uint16_t optionalSize = pe32plus ? 240 : 224;
    Put16(image, coff, pe32plus ? 0x8664 : 0x014C);
    Put16(image, coff + 2, 1);
    Put16(image, coff + 16, optionalSize);
    Put16(image, coff + 18, 0x2022);
    const std::size_t optional = coff + 20;
    Put16(image, optional, pe32plus ? 0x20B : 0x10B);
    // The data directories end the optional header, and the word just before them holds their
    // number. The resource directory has index 2, hence the offset 2 * 8.
    const std::size_t directories = optional + (pe32plus ? 112 : 96);
    Put32(image, directories - 4, 16);
    Put32(image, directories + 2 * 8, kRsrcRva);
    Put32(image, directories + 2 * 8 + 4, static_cast<std::uint32_t>(rsrc.size()));
    const std::size_t section = optional + optionalSize;
    // The section header has to exist before the name goes in, because replace throws when its
    // position lies past the end.
    image.resize(section + 40, '\0');
    image.replace(section, 5, ".rsrc");
    Put32(image, section + 8, static_cast<std::uint32_t>(rsrc.size()));
    Put32(image, section + 12, kRsrcRva);
    Put32(image, section + 16, static_cast<std::uint32_t>(rsrc.size()));
    Put32(image, section + 20, 0x200);
    // Pads the headers to the file offset named in the section header, so that the tree appended
    // next starts there.
    image.resize(0x200, '\0');
    return image + rsrc;
}

// Offsets inside the tree that SingleResource writes.
constexpr std::size_t kRootEntryData = 20;      // root -> type directory
// A directory is a 16-byte header and, here, one 8-byte entry, so the three levels start at 0, 24
// and 48. The second word of each entry lies 20 bytes in: 20, 44 and 68.
constexpr std::size_t kNameEntryData = 44;      // type directory -> name directory
constexpr std::size_t kLanguageEntryData = 68;  // name directory -> data entry
constexpr std::size_t kDataEntry = 72;
constexpr std::size_t kData = 88;

// A resource tree with one resource: type `type`, id `id`, language 0, content `data`.
std::string SingleResource(std::uint16_t type, std::uint16_t id, const std::string& data) {
    std::string rsrc;
    // Offset 14 of a directory header counts the id entries; the count of named entries at 12
    // stays zero.
    Put16(rsrc, 14, 1);  // root: one id entry
    Put32(rsrc, 16, type);
    Put32(rsrc, kRootEntryData, kSubdirectory | 24);
    Put16(rsrc, 24 + 14, 1);
    Put32(rsrc, 40, id);
    Put32(rsrc, kNameEntryData, kSubdirectory | 48);
    Put16(rsrc, 48 + 14, 1);
    Put32(rsrc, 64, 0);
    Put32(rsrc, kLanguageEntryData, kDataEntry);
    // Unlike the directory offsets, this is an image address: 0x1000 + 88 = 0x1058.
    Put32(rsrc, kDataEntry, kRsrcRva + kData);
    Put32(rsrc, kDataEntry + 4, static_cast<std::uint32_t>(data.size()));
    rsrc.resize(kData, '\0');
    return rsrc + data;
}

// Right for ASCII only, where the high byte of each unit is zero. No terminator is added; callers
// append one where the format wants it.
std::string Utf16(const std::string& ascii) {
    std::string out;
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// A string block: `texts` fill the first entries; the others are empty.
std::string StringBlock(const std::vector<std::string>& texts) {
    // Each entry is a 16-bit length in characters and then the text without a NUL. {"a", "bc"}
    // gives 4 + 6 + 14 * 2 = 38 bytes.
    std::string block;
    for (std::size_t i = 0; i < 16; ++i) {
        const std::string text = i < texts.size() ? texts[i] : "";
        std::string length;
        Put16(length, 0, static_cast<std::uint16_t>(text.size()));
        block += length + Utf16(text);
    }
    return block;
}

// A MENU template with `depth` popups nested inside each other around one command.
std::string NestedMenu(int depth) {
    // Four zero bytes form the header. A popup has no id, unlike the command. Since every item is
    // marked as the last of its level, the command closes all levels at once.
    std::string menu(4, '\0');
    for (int i = 0; i < depth; ++i) {
        std::string flags;
        Put16(flags, 0, 0x0090);  // popup, last item of its level
        menu += flags + Utf16("p") + std::string(2, '\0');
    }
    std::string command;
    Put16(command, 0, 0x0080);
    Put16(command, 2, 7);
    return menu + command + Utf16("c") + std::string(2, '\0');
}

class CraftedImage : public ::testing::TestWithParam<bool> {
  protected:
    ModuleHandle load(const std::string& rsrc) {
        const std::string path = dir_.write("crafted.dll", BuildImage(rsrc, GetParam()));
        const ModuleHandle module = LoadLibrary(path.c_str());
        if (module >= 32) {
            loaded_.push_back(module);
        }
        return module;
    }
    // Runs even when an ASSERT has left the test early, so no library stays loaded.
    void TearDown() override {
        for (const ModuleHandle module : loaded_) {
            FreeLibrary(module);
        }
    }

    TempDir dir_;
    std::vector<ModuleHandle> loaded_;
};

TEST_P(CraftedImage, LoadsAWellFormedTree) {
    // Block n holds 16 ids from (n - 1) * 16 onwards, so block 2 starts at string 16.
    const ModuleHandle strings = load(SingleResource(6, 2, StringBlock({"a", "bc"})));
    ASSERT_GT(strings, kAppInstance);
    EXPECT_EQ(Text(strings, 16), "a");
    EXPECT_EQ(Text(strings, 17), "bc");

    // An image without a resource directory is a library that holds nothing.
    ASSERT_GT(load(""), kAppInstance);
}

TEST_P(CraftedImage, RejectsBrokenTrees) {
    const std::string good = SingleResource(6, 1, StringBlock({"x"}));
    // Damages one 32-bit word in a fresh copy of the good tree, so each patched case tests a
    // single rule.
    const auto patched = [&](std::size_t at, std::uint32_t value) {
        std::string rsrc = good;
        Put32(rsrc, at, value);
        return rsrc;
    };
    // With size 0xFFFFFFFF, a 32-bit sum 0x1058 + 0xFFFFFFFF wraps to 0x1057 and would seem to
    // fit. 0xFFFF0000 at offset 12 leaves the named count zero and sets the id count to 65535. Id
    // 0x10006 has 6 as its low word and would pass as the string type if cut.
    const struct {
        const char* what;
        // Literals with inner NULs need the s suffix, because a plain C string would end at the
        // first one. The block cut to 20 bytes keeps 9 of its 16 entries; the menu's only item
        // lacks the 0x80 flag, so another would have to follow.
        std::string rsrc;
    } cases[] = {
        {"type entry pointing back to the root", patched(kRootEntryData, kSubdirectory | 0)},
        {"name entry pointing to its own directory", patched(kNameEntryData, kSubdirectory | 24)},
        {"a fourth level", patched(kLanguageEntryData, kSubdirectory | 72)},
        {"a type entry that is not a directory", patched(kRootEntryData, kDataEntry)},
        {"directory beyond the data", patched(kRootEntryData, kSubdirectory | 0x7FFFFFF0)},
        {"data entry beyond the data", patched(kLanguageEntryData, 0x10000)},
        {"data outside every section", patched(kDataEntry, 0x9000)},
        {"data longer than its section", patched(kDataEntry + 4, 0x1000)},
        {"data size wrapping around", patched(kDataEntry + 4, 0xFFFFFFFF)},
        {"entry count beyond the data", patched(12, 0xFFFF0000)},
        {"id above 16 bits", patched(16, 0x10006)},
        {"name beyond the data", patched(16, 0x80000000u | 0x7FFF)},
        {"string block cut short", SingleResource(6, 1, StringBlock({"x"}).substr(0, 20))},
        {"string longer than its block", SingleResource(6, 1, "\x05\0a\0"s)},
        {"menu without an end mark",
         SingleResource(4, 1, "\0\0\0\0\0\0\x07\0"s + Utf16("a") + "\0\0"s)},
        {"menu of an unknown version", SingleResource(4, 1, "\x02\0\0\0"s)},
        {"menu nested too deeply", SingleResource(4, 1, NestedMenu(17))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(load(c.rsrc), kLoadInvalidFormat) << c.what;
    }
}

TEST_P(CraftedImage, RejectsADirectorySharedByTwoParents) {
    // Two types that lead into the same name directory: a tree that is really a graph.
    std::string rsrc = SingleResource(6, 1, StringBlock({"x"}));
    // A root with two entries takes 16 + 2 * 8 = 32 bytes, so the directory that both entries
    // point to begins at 32.
    std::string shared;
    Put16(shared, 14, 2);
    Put32(shared, 16, 5);
    Put32(shared, 20, kSubdirectory | 32);
    Put32(shared, 24, 6);
    Put32(shared, 28, kSubdirectory | 32);
    // Type directory at 32 -> name directory at 56 -> language directory at 80 -> data at 104.
    Put16(shared, 32 + 14, 1);
    Put32(shared, 48, 1);
    Put32(shared, 52, kSubdirectory | 56);
    Put16(shared, 56 + 14, 1);
    // No subdirectory bit here: the data entry itself is at 80 and its content, an empty block of
    // 16 * 2 = 32 bytes, at 96.
    Put32(shared, 76, 80);
    Put32(shared, 80, kRsrcRva + 96);
    Put32(shared, 84, 32);
    shared.resize(96, '\0');
    shared += StringBlock({});
    EXPECT_EQ(load(shared), kLoadInvalidFormat);
    ASSERT_GT(load(rsrc), kAppInstance);
}

TEST_P(CraftedImage, AcceptsMenusUpToTheNestingLimit) {
    // Sixteen popups are the deepest nesting that loads; RejectsBrokenTrees covers 17.
    const ModuleHandle module = load(SingleResource(4, 1, NestedMenu(16)));
    EXPECT_GT(module, kAppInstance);
}

INSTANTIATE_TEST_SUITE_P(Pe32AndPe32Plus, CraftedImage, ::testing::Bool());

// ---------------------------------------------------------------------------------------------
// Damaged copies of a real library: every cut, and random byte flips.

// Loads `bytes` and, when it loads, asks it for everything it could hold.
ModuleHandle LoadAndUse(const TempDir& dir, const std::string& bytes) {
    const std::string path = dir.write("damaged.dll", bytes);
    const ModuleHandle module = LoadLibrary(path.c_str());
    if (module < 32) {
        // The file exists and can be read, so damage may only show as an invalid format, not as a
        // file that was not found.
        EXPECT_EQ(module, kLoadInvalidFormat);
        return module;
    }
    EXPECT_GT(module, kAppInstance);
    char buffer[256];
    for (unsigned id = 0; id < 1100; ++id) {
        const int length = LoadString(module, id, buffer, sizeof buffer);
        EXPECT_TRUE(length >= 0 && length < 256 && buffer[length] == '\0');
    }
    for (const char* name : {"menuMain", "menuEx", "lowercase"}) {
        Menu menu;
        // The result is ignored, since damage may have removed or renamed the menu; the call only
        // has to return.
        LoadMenu(module, name, menu);
    }
    FreeLibrary(module);
    return module;
}

class DamagedLibrary : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        bool ok = false;
        original_ = ReadWholeFile(FixturePath(GetParam()), &ok);
        ASSERT_TRUE(ok);
    }
    TempDir dir_;
    std::string original_;
};

TEST_P(DamagedLibrary, EveryTruncationFailsToLoad) {
    // The whole file has to load first; otherwise the failures below would say nothing about the
    // cuts.
    ASSERT_GT(LoadAndUse(dir_, original_), kAppInstance);
    for (std::size_t size = 0; size < original_.size(); ++size) {
        ASSERT_EQ(LoadAndUse(dir_, original_.substr(0, size)), kLoadInvalidFormat)
            << "cut at " << size;
    }
}

TEST_P(DamagedLibrary, FlippedBytesLoadConsistentlyOrFail) {
    // A fixed seed repeats the same damage on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> position(0, original_.size() - 1);
    std::uniform_int_distribution<int> flips(1, 4);
    std::uniform_int_distribution<int> bit(0, 7);
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = original_;
        for (int i = flips(random); i > 0; --i) {
            // Flips one bit. Two flips of the same bit cancel out, so a round can even end with
            // the original bytes.
            damaged[position(random)] ^= static_cast<char>(1 << bit(random));
        }
        if (LoadAndUse(dir_, damaged) > kAppInstance) {
            ++loaded;
        }
    }
    // Most flips hit bytes that no reader looks at; some must have been caught.
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, 3000);
}

INSTANTIATE_TEST_SUITE_P(BothImageFormats, DamagedLibrary,
                         ::testing::Values("FIXTURE.DLL", "FIXTURE32.DLL"));

}  // namespace
