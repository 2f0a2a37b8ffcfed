#include "platform/resource_library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string_view>
#include <utility>

#include "platform/cp1252.h"

namespace {

// A language library is a few kilobytes; anything this large is not one.
constexpr std::size_t kMaxFileSize = 16u * 1024 * 1024;
// The PE format allows at most 96 sections.
constexpr std::uint16_t kMaxSections = 96;
// How deeply popups may nest inside a menu.
constexpr int kMaxMenuDepth = 16;

// The program's own menu and its one command.
constexpr const char* kAppMenuName = "MENUMAIN";
constexpr std::uint16_t kAppMenuExit = 2008;

constexpr std::uint16_t kResourceTypeMenu = 4;
constexpr std::uint16_t kResourceTypeString = 6;
constexpr std::uint32_t kHighBit = 0x80000000u;

// Menu item flags of the MENU and MENUEX templates.
constexpr std::uint16_t kMfPopup = 0x0010;
constexpr std::uint16_t kMfEnd = 0x0080;
constexpr std::uint32_t kMfSeparator = 0x0800;
constexpr std::uint16_t kMenuExPopup = 0x01;
constexpr std::uint16_t kMenuExEnd = 0x80;

// A view of bytes in which every read is bounds-checked; a read that does not fit fails.
class Bytes {
  public:
    Bytes() = default;
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t size() const { return size_; }
    bool has(std::size_t offset, std::size_t count) const {
        return offset <= size_ && count <= size_ - offset;
    }
    bool u16(std::size_t offset, std::uint16_t& out) const {
        if (!has(offset, 2)) {
            return false;
        }
        out = static_cast<std::uint16_t>(data_[offset] | (data_[offset + 1] << 8));
        return true;
    }
    bool u32(std::size_t offset, std::uint32_t& out) const {
        if (!has(offset, 4)) {
            return false;
        }
        out = static_cast<std::uint32_t>(data_[offset]) |
              (static_cast<std::uint32_t>(data_[offset + 1]) << 8) |
              (static_cast<std::uint32_t>(data_[offset + 2]) << 16) |
              (static_cast<std::uint32_t>(data_[offset + 3]) << 24);
        return true;
    }
    // The sub-range [offset, offset + count); false when it does not fit.
    bool slice(std::size_t offset, std::size_t count, Bytes& out) const {
        if (!has(offset, count)) {
            return false;
        }
        out = Bytes(data_ + offset, count);
        return true;
    }

  private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// UTF-16 text of the file to Windows-1252; a character the code page lacks becomes '?'.
// Returns false when anything was replaced.
bool Utf16ToCp1252(const std::u16string& text, std::string& out) {
    std::string utf8;
    utf8.reserve(text.size());
    bool exact = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;  // a lone surrogate
            exact = false;
        }
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (code >> 18));
            utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return Cp1252_FromUtf8(utf8, out) && exact;
}

// `count` UTF-16 units at `offset`.
bool ReadUtf16(const Bytes& bytes, std::size_t offset, std::size_t count, std::u16string& out) {
    if (count > bytes.size() / 2 || !bytes.has(offset, count * 2)) {
        return false;
    }
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t unit = 0;
        bytes.u16(offset + 2 * i, unit);
        out[i] = static_cast<char16_t>(unit);
    }
    return true;
}

// A zero-terminated UTF-16 text at `pos`; `pos` moves past the terminator.
bool ReadUtf16z(const Bytes& bytes, std::size_t& pos, std::u16string& out) {
    out.clear();
    for (;;) {
        std::uint16_t unit = 0;
        if (!bytes.u16(pos, unit)) {
            return false;
        }
        pos += 2;
        if (unit == 0) {
            return true;
        }
        out += static_cast<char16_t>(unit);
    }
}

std::string UpperCp1252(std::string text) {
    AnsiUpperBuff(text.data(), text.size());
    return text;
}

// What a loaded library offers: its strings and its named menus.
struct Library {
    std::map<unsigned, std::string> strings;  // id -> Windows-1252 text
    // Upper-cased Windows-1252 name -> menu. Names that Windows-1252 cannot hold can never
    // match a name asked for, so they are not kept.
    std::map<std::string, Menu> menus;
};

// One section of the image: where its bytes lie in memory (RVA) and in the file.
struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
};

// The headers and sections of a PE image.
class Image {
  public:
    explicit Image(Bytes file) : file_(file) {}

    // Parses the DOS, COFF and optional headers and the section table; finds the resource
    // directory. False for anything that is not a complete PE32 or PE32+ image.
    bool parse() {
        std::uint16_t mz = 0;
        std::uint32_t peOffset = 0;
        std::uint32_t signature = 0;
        if (!file_.u16(0, mz) || mz != 0x5A4D || !file_.u32(0x3C, peOffset) ||
            !file_.u32(peOffset, signature) || signature != 0x00004550) {
            return false;
        }
        const std::size_t coff = std::size_t{peOffset} + 4;
        std::uint16_t sectionCount = 0;
        std::uint32_t symbolTable = 0;
        std::uint32_t symbolCount = 0;
        std::uint16_t optionalSize = 0;
        if (!file_.u16(coff + 2, sectionCount) || !file_.u32(coff + 8, symbolTable) ||
            !file_.u32(coff + 12, symbolCount) || !file_.u16(coff + 16, optionalSize) ||
            sectionCount > kMaxSections) {
            return false;
        }
        const std::size_t optional = coff + 20;
        std::uint16_t magic = 0;
        if (!file_.u16(optional, magic)) {
            return false;
        }
        std::size_t rvaCountField = 0;
        if (magic == 0x10B) {  // PE32
            rvaCountField = 92;
        } else if (magic == 0x20B) {  // PE32+
            rvaCountField = 108;
        } else {
            return false;
        }
        const std::size_t directories = rvaCountField + 4;
        std::uint32_t rvaCount = 0;
        if (optionalSize < directories || !file_.has(optional, optionalSize) ||
            !file_.u32(optional + rvaCountField, rvaCount)) {
            return false;
        }
        // The resource directory is data directory 2.
        constexpr std::size_t kResourceDirectory = 2;
        if (rvaCount > kResourceDirectory &&
            directories + (kResourceDirectory + 1) * 8 <= optionalSize) {
            const std::size_t entry = optional + directories + kResourceDirectory * 8;
            if (!file_.u32(entry, resourceRva_) || !file_.u32(entry + 4, resourceSize_)) {
                return false;
            }
        }

        const std::size_t table = optional + optionalSize;
        if (!file_.has(table, std::size_t{sectionCount} * 40)) {
            return false;
        }
        for (std::size_t i = 0; i < sectionCount; ++i) {
            const std::size_t header = table + i * 40;
            Section section;
            file_.u32(header + 12, section.virtualAddress);
            file_.u32(header + 16, section.rawSize);
            file_.u32(header + 20, section.rawOffset);
            // A section whose bytes are not all in the file means a truncated file.
            if (section.rawSize != 0 && !file_.has(section.rawOffset, section.rawSize)) {
                return false;
            }
            sections_.push_back(section);
        }
        // So does a COFF symbol table (and the string table behind it) that the file lacks.
        if (symbolTable != 0) {
            const std::size_t strings = std::size_t{symbolTable} + std::size_t{symbolCount} * 18;
            std::uint32_t stringsSize = 0;
            if (!file_.u32(strings, stringsSize) || stringsSize < 4 ||
                !file_.has(strings, stringsSize)) {
                return false;
            }
        }
        return true;
    }

    bool hasResources() const { return resourceRva_ != 0 && resourceSize_ != 0; }

    // The bytes at `rva`, `size` long, which must lie in the file data of one section.
    bool view(std::uint32_t rva, std::uint32_t size, Bytes& out) const {
        for (const Section& section : sections_) {
            if (rva < section.virtualAddress) {
                continue;
            }
            const std::uint32_t offset = rva - section.virtualAddress;
            if (offset < section.rawSize || (offset == section.rawSize && size == 0)) {
                if (size > section.rawSize - offset) {
                    return false;
                }
                return file_.slice(std::size_t{section.rawOffset} + offset, size, out);
            }
        }
        return false;
    }

    bool resources(Bytes& out) const { return view(resourceRva_, resourceSize_, out); }

  private:
    Bytes file_;
    std::vector<Section> sections_;
    std::uint32_t resourceRva_ = 0;
    std::uint32_t resourceSize_ = 0;
};

// One entry of a resource directory.
struct DirectoryEntry {
    bool named = false;
    std::uint16_t id = 0;  // when not named
    std::u16string name;   // when named
    bool subdirectory = false;
    std::uint32_t offset = 0;  // of the subdirectory or data entry, from the resource base
};

// Parses a standard MENU template's items, up to and including the one marked as the last.
bool ParseMenuItems(const Bytes& data, std::size_t& pos, int depth, std::vector<MenuItem>& items) {
    if (depth > kMaxMenuDepth) {
        return false;
    }
    for (;;) {
        std::uint16_t flags = 0;
        std::uint16_t id = 0;
        if (!data.u16(pos, flags)) {
            return false;
        }
        pos += 2;
        const bool popup = (flags & kMfPopup) != 0;
        if (!popup) {
            if (!data.u16(pos, id)) {
                return false;
            }
            pos += 2;
        }
        std::u16string text;
        if (!ReadUtf16z(data, pos, text)) {
            return false;
        }
        MenuItem item;
        Utf16ToCp1252(text, item.caption);
        if (popup) {
            item.kind = MenuItem::Kind::Popup;
            if (!ParseMenuItems(data, pos, depth + 1, item.children)) {
                return false;
            }
        } else if ((flags & kMfSeparator) != 0 || (id == 0 && text.empty())) {
            // "MENUITEM SEPARATOR" is stored as an item without id and text.
            item.kind = MenuItem::Kind::Separator;
            item.caption.clear();
        } else {
            item.kind = MenuItem::Kind::Command;
            item.id = id;
        }
        items.push_back(std::move(item));
        if ((flags & kMfEnd) != 0) {
            return true;
        }
    }
}

// Parses a MENUEX template's items; every item starts on a 4-byte boundary of the resource.
bool ParseMenuExItems(const Bytes& data, std::size_t& pos, int depth,
                      std::vector<MenuItem>& items) {
    if (depth > kMaxMenuDepth) {
        return false;
    }
    for (;;) {
        pos = (pos + 3) & ~std::size_t{3};
        std::uint32_t type = 0;
        std::uint32_t id = 0;
        std::uint16_t resInfo = 0;
        if (!data.u32(pos, type) || !data.u32(pos + 8, id) || !data.u16(pos + 12, resInfo)) {
            return false;
        }
        pos += 14;
        std::u16string text;
        if (!ReadUtf16z(data, pos, text)) {
            return false;
        }
        pos = (pos + 3) & ~std::size_t{3};
        MenuItem item;
        Utf16ToCp1252(text, item.caption);
        if ((resInfo & kMenuExPopup) != 0) {
            item.kind = MenuItem::Kind::Popup;
            pos += 4;  // the popup's help id
            if (!ParseMenuExItems(data, pos, depth + 1, item.children)) {
                return false;
            }
        } else if ((type & kMfSeparator) != 0) {
            item.kind = MenuItem::Kind::Separator;
            item.caption.clear();
        } else {
            item.kind = MenuItem::Kind::Command;
            item.id = static_cast<std::uint16_t>(id);  // commands carry the low word
        }
        items.push_back(std::move(item));
        if ((resInfo & kMenuExEnd) != 0) {
            return true;
        }
    }
}

bool ParseMenu(const Bytes& data, Menu& menu) {
    std::uint16_t version = 0;
    std::uint16_t offset = 0;
    if (!data.u16(0, version) || !data.u16(2, offset)) {
        return false;
    }
    std::size_t pos = 4 + std::size_t{offset};
    if (version != 0 && version != 1) {
        return false;
    }
    if (pos == data.size()) {
        return true;  // a menu without items
    }
    return version == 0 ? ParseMenuItems(data, pos, 0, menu.items)
                        : ParseMenuExItems(data, pos, 0, menu.items);
}

// A block of 16 length-prefixed UTF-16 strings; string i of block b has the id (b - 1) * 16 + i.
bool ParseStringBlock(const Bytes& data, std::uint16_t block,
                      std::map<unsigned, std::string>& strings) {
    std::size_t pos = 0;
    for (unsigned i = 0; i < 16; ++i) {
        std::uint16_t length = 0;
        std::u16string text;
        if (!data.u16(pos, length) || !ReadUtf16(data, pos + 2, length, text)) {
            return false;
        }
        pos += 2 + std::size_t{length} * 2;
        if (length != 0) {
            std::string converted;
            Utf16ToCp1252(text, converted);
            strings.emplace((block - 1u) * 16u + i, std::move(converted));
        }
    }
    return true;
}

// Walks the three levels of the resource tree (type, name, language) and takes the strings
// and menus out of it. Every directory may be visited once, and the directories together must
// fit into the resource data, so that a crafted tree can neither loop nor blow up the work.
class ResourceWalk {
  public:
    ResourceWalk(const Image& image, Bytes resources)
        : image_(image), resources_(resources), budget_(resources.size()) {}

    bool run(Library& library) {
        std::vector<DirectoryEntry> types;
        if (!readDirectory(0, types)) {
            return false;
        }
        for (const DirectoryEntry& type : types) {
            std::vector<DirectoryEntry> names;
            if (!type.subdirectory || !readDirectory(type.offset, names)) {
                return false;
            }
            for (const DirectoryEntry& name : names) {
                if (!name.subdirectory || !readName(type, name, library)) {
                    return false;
                }
            }
        }
        return true;
    }

  private:
    // The language level of one resource: each language's data is checked; the first language
    // is the one the library offers.
    bool readName(const DirectoryEntry& type, const DirectoryEntry& name, Library& library) {
        std::vector<DirectoryEntry> languages;
        if (!readDirectory(name.offset, languages)) {
            return false;
        }
        bool first = true;
        for (const DirectoryEntry& language : languages) {
            Bytes data;
            if (language.subdirectory || !readData(language.offset, data)) {
                return false;
            }
            const bool stringBlock = !type.named && type.id == kResourceTypeString && !name.named &&
                                     name.id >= 1 && name.id <= 4096;
            const bool menu = !type.named && type.id == kResourceTypeMenu;
            if (stringBlock) {
                std::map<unsigned, std::string> strings;
                if (!ParseStringBlock(data, name.id, strings)) {
                    return false;
                }
                if (first) {
                    library.strings.merge(strings);
                }
            } else if (menu) {
                Menu parsed;
                if (!ParseMenu(data, parsed)) {
                    return false;
                }
                std::string key;
                if (first && name.named && Utf16ToCp1252(name.name, key)) {
                    library.menus.emplace(UpperCp1252(std::move(key)), std::move(parsed));
                }
            }
            first = false;
        }
        return true;
    }

    bool readDirectory(std::uint32_t offset, std::vector<DirectoryEntry>& entries) {
        if (!visited_.insert(offset).second) {
            return false;  // a cycle, or a directory shared by two parents
        }
        std::uint16_t namedCount = 0;
        std::uint16_t idCount = 0;
        if (!resources_.u16(std::size_t{offset} + 12, namedCount) ||
            !resources_.u16(std::size_t{offset} + 14, idCount)) {
            return false;
        }
        const std::size_t count = std::size_t{namedCount} + idCount;
        const std::size_t cost = 16 + count * 8;
        if (cost > budget_ || !resources_.has(offset, cost)) {
            return false;
        }
        budget_ -= cost;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = std::size_t{offset} + 16 + i * 8;
            std::uint32_t nameField = 0;
            std::uint32_t dataField = 0;
            resources_.u32(at, nameField);
            resources_.u32(at + 4, dataField);
            DirectoryEntry entry;
            entry.named = (nameField & kHighBit) != 0;
            if (entry.named) {
                const std::size_t nameAt = nameField & ~kHighBit;
                std::uint16_t length = 0;
                if (!resources_.u16(nameAt, length) ||
                    !ReadUtf16(resources_, nameAt + 2, length, entry.name)) {
                    return false;
                }
            } else if (nameField > 0xFFFF) {
                return false;
            } else {
                entry.id = static_cast<std::uint16_t>(nameField);
            }
            entry.subdirectory = (dataField & kHighBit) != 0;
            entry.offset = dataField & ~kHighBit;
            entries.push_back(std::move(entry));
        }
        return true;
    }

    bool readData(std::uint32_t offset, Bytes& data) {
        std::uint32_t rva = 0;
        std::uint32_t size = 0;
        if (!resources_.u32(std::size_t{offset}, rva) ||
            !resources_.u32(std::size_t{offset} + 4, size) ||
            !resources_.has(std::size_t{offset}, 16)) {
            return false;
        }
        return image_.view(rva, size, data);
    }

    const Image& image_;
    Bytes resources_;
    std::size_t budget_;
    std::set<std::uint32_t> visited_;
};

// Parses a whole library file. False when it is not a valid resource library.
bool ParseLibrary(const std::vector<std::uint8_t>& file, Library& library) {
    Image image(Bytes(file.data(), file.size()));
    if (!image.parse()) {
        return false;
    }
    if (!image.hasResources()) {
        return true;  // a library without resources: it loads, and holds nothing
    }
    Bytes resources;
    if (!image.resources(resources)) {
        return false;
    }
    return ResourceWalk(image, resources).run(library);
}

// Reads a whole regular file. False when it cannot be opened or read.
bool ReadFile(const char* path, std::vector<std::uint8_t>& bytes, bool& tooLarge) {
    tooLarge = false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    std::uint8_t chunk[16384];
    while (ok) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxFileSize) {
            tooLarge = true;
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ::close(fd);
    return ok;
}

// The loaded libraries by handle. The program has one thread, but the lock keeps the table
// sound should a caller load libraries from another.
struct Registry {
    std::mutex lock;
    std::map<ModuleHandle, std::unique_ptr<const Library>> libraries;
    ModuleHandle next = kAppInstance + 1;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

ModuleHandle LoadLibrary(const char* path) {
    if (path == nullptr || *path == '\0') {
        return kLoadFileNotFound;
    }
    try {
        std::vector<std::uint8_t> bytes;
        bool tooLarge = false;
        if (!ReadFile(path, bytes, tooLarge)) {
            return tooLarge ? kLoadInvalidFormat : kLoadFileNotFound;
        }
        auto library = std::make_unique<Library>();
        if (!ParseLibrary(bytes, *library)) {
            return kLoadInvalidFormat;
        }
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> guard(registry.lock);
        const ModuleHandle handle = registry.next++;
        registry.libraries.emplace(handle, std::move(library));
        return handle;
    } catch (const std::bad_alloc&) {
        return kLoadOutOfMemory;
    }
}

void FreeLibrary(ModuleHandle module) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.libraries.erase(module);
}

int LoadString(ModuleHandle module, unsigned id, char* buffer, int room) {
    if (buffer == nullptr || room <= 0) {
        return 0;
    }
    buffer[0] = '\0';
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    const auto library = registry.libraries.find(module);
    if (library == registry.libraries.end()) {
        return 0;
    }
    const auto text = library->second->strings.find(id);
    if (text == library->second->strings.end()) {
        return 0;
    }
    const std::size_t length = std::min(text->second.size(), static_cast<std::size_t>(room - 1));
    std::memcpy(buffer, text->second.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

bool LoadMenu(ModuleHandle module, const char* name, Menu& menu) {
    if (name == nullptr) {
        return false;
    }
    const std::string key = UpperCp1252(name);
    if (module == kAppInstance) {
        if (key != kAppMenuName) {
            return false;
        }
        // The program's own menu: the single command that lets the operator leave.
        MenuItem exit;
        exit.kind = MenuItem::Kind::Command;
        exit.id = kAppMenuExit;
        exit.caption = "E&xit";
        menu.items.assign(1, exit);
        return true;
    }
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    const auto library = registry.libraries.find(module);
    if (library == registry.libraries.end()) {
        return false;
    }
    const auto found = library->second->menus.find(key);
    if (found == library->second->menus.end()) {
        return false;
    }
    menu = found->second;
    return true;
}
