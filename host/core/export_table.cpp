/*
 * Reads a library file whole into memory and parses its headers directly, without loading it. From
 * those headers it lists the names the file exports and the libraries a PE file imports, and it
 * checks a module file before it is loaded. Every field is read through Bytes, which bounds-checks
 * each read and turns an out-of-range offset or an unterminated name into a HostError naming the
 * file. The ELF path walks the section headers to the dynamic symbol tables. The PE path goes
 * through PeLayout, which maps relative virtual addresses to file offsets by way of the section
 * table. checkModuleFile combines the format test, the extent check and the export search.
 */
#include "core/export_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/host_error.h"

namespace pmhost {

namespace {

// Owns the file's bytes and the path used in messages. Every parser in this file reads through it,
// so a malformed header ends as a HostError rather than a read outside the buffer.
class Bytes {
public:
    Bytes(std::vector<uint8_t> data, const std::filesystem::path& file)
        : data_(std::move(data)), file_(file) {}

    template <typename T>
    T read(uint64_t offset) const
    {
        // Written as two comparisons so that offset + sizeof(T) is never computed, since that sum
        // could wrap for an offset near 2^64. Example: with 100 bytes, a uint32_t at 97 fails
        // because 100 - 97 = 3 < 4, while one at 96 is read.
        if (offset > data_.size() || data_.size() - offset < sizeof(T))
            fail("truncated file");
        T v;
        // memcpy is used rather than a pointer cast because file offsets need not be aligned for
        // T; the value comes out in the host's byte order.
        std::memcpy(&v, data_.data() + offset, sizeof(T));
        return v;
    }
    // Reads a NUL-terminated name starting at offset. Reaching the end of the data before a zero
    // byte throws, so a name is never silently cut short.
    std::string cString(uint64_t offset) const
    {
        std::string s;
        while (true) {
            if (offset >= data_.size())
                fail("unterminated name");
            const char c = static_cast<char>(data_[offset++]);
            if (!c)
                return s;
            s += c;
        }
    }
    size_t size() const { return data_.size(); }
    // Because it is [[noreturn]], callers such as toOffset and readExports can end on fail()
    // without a return statement.
    [[noreturn]] void fail(const std::string& why) const
    {
        throw HostError(file_.string() + ": cannot read the export table: " + why);
    }

private:
    std::vector<uint8_t> data_;
    std::filesystem::path file_;
};

// Lists the names of defined global and weak symbols in every dynamic symbol section of a 64-bit
// ELF file, in table order. Names that appear in more than one section are kept each time.
std::vector<std::string> elfExports(const Bytes& b)
{
    // Byte 4 of the ELF identification is the file class, and 2 means 64-bit; every offset below
    // assumes the 64-bit header layout.
    if (b.read<uint8_t>(4) != 2)
        b.fail("not a 64-bit ELF file");
    const auto shoff = b.read<uint64_t>(0x28);
    const auto shentsize = b.read<uint16_t>(0x3A);
    const auto shnum = b.read<uint16_t>(0x3C);
    std::vector<std::string> names;
    for (uint16_t i = 0; i < shnum; ++i) {
        // Entries are stepped by the header's own entry size, not by a fixed structure size.
        const uint64_t sh = shoff + uint64_t(i) * shentsize;
        if (b.read<uint32_t>(sh + 4) != 11) // SHT_DYNSYM
            continue;
        const auto offset = b.read<uint64_t>(sh + 0x18);
        const auto size = b.read<uint64_t>(sh + 0x20);
        // link is the index of the section that holds this table's names; its header is found with
        // the same shoff + index * shentsize arithmetic as sh.
        const auto link = b.read<uint32_t>(sh + 0x28);
        const auto entsize = b.read<uint64_t>(sh + 0x38);
        // 24 is the size of a 64-bit symbol entry; a smaller stride would make each entry's reads
        // overlap the next one.
        if (entsize < 24)
            b.fail("bad symbol table");
        const uint64_t strtab = shoff + uint64_t(link) * shentsize;
        const auto strOffset = b.read<uint64_t>(strtab + 0x18);
        // The bound s + entsize <= offset + size leaves out a partial trailing entry, and a size
        // of 0 yields no entries.
        for (uint64_t s = offset; s + entsize <= offset + size; s += entsize) {
            const auto nameIndex = b.read<uint32_t>(s);
            const auto info = b.read<uint8_t>(s + 4);
            const auto shndx = b.read<uint16_t>(s + 6);
            // The high four bits of st_info hold the binding; only 1 (global) and 2 (weak) are
            // kept.
            const int binding = info >> 4;
            if (shndx == 0 || nameIndex == 0 || (binding != 1 && binding != 2))
                continue; // undefined, unnamed or local
            // nameIndex is a byte offset into the linked string section, whose file offset is
            // strOffset.
            names.push_back(b.cString(strOffset + nameIndex));
        }
    }
    return names;
}

// The sections of a 64-bit PE file, to turn relative virtual addresses into file offsets, and
// its data directories.
class PeLayout {
public:
    // Reads only what later lookups need: where the PE header sits (from offset 0x3C), the section
    // count, and where the optional header and the section table begin. b is held by reference, so
    // the Bytes must outlive the layout; here each layout is a local of a function that receives
    // that Bytes.
    explicit PeLayout(const Bytes& b) : b_(b)
    {
        const auto pe = b.read<uint32_t>(0x3C);
        if (b.read<uint32_t>(pe) != 0x00004550) // "PE\0\0"
            b.fail("not a PE file");
        const uint64_t coff = uint64_t(pe) + 4;
        sectionCount_ = b.read<uint16_t>(coff + 2);
        const auto optionalSize = b.read<uint16_t>(coff + 16);
        optional_ = coff + 20;
        if (b.read<uint16_t>(optional_) != 0x20B)
            b.fail("not a 64-bit PE file");
        // The section table follows the optional header, whose size is taken from the COFF header
        // rather than assumed.
        sections_ = optional_ + optionalSize;
    }

    // The address of data directory `index` (0 exports, 1 imports), 0 when there is none.
    uint32_t directory(uint32_t index) const
    {
        // Offsets 108 and 112 belong to the 64-bit optional header checked in the constructor: the
        // directory count, then 8-byte entries whose first word is the address.
        if (b_.read<uint32_t>(optional_ + 108) <= index) // number of data directories
            return 0;
        return b_.read<uint32_t>(optional_ + 112 + uint64_t(index) * 8);
    }

    // Finds the section whose range holds rva and maps the address into that section's raw data.
    // The range is the larger of the virtual and raw sizes. Example: a section at virtual 0x1000
    // with raw offset 0x400 and both sizes 0x200 maps rva 0x1050 to 0x450, while rva 0x1200 falls
    // outside it.
    uint64_t toOffset(uint32_t rva) const
    {
        for (uint16_t i = 0; i < sectionCount_; ++i) {
            const uint64_t s = sections_ + uint64_t(i) * 40;
            const auto virtualSize = b_.read<uint32_t>(s + 8);
            const auto virtualAddress = b_.read<uint32_t>(s + 12);
            const auto rawSize = b_.read<uint32_t>(s + 16);
            const auto rawOffset = b_.read<uint32_t>(s + 20);
            const uint32_t extent = virtualSize > rawSize ? virtualSize : rawSize;
            // rva - virtualAddress is computed only after rva >= virtualAddress holds, so it
            // cannot wrap.
            if (rva >= virtualAddress && rva - virtualAddress < extent)
                return uint64_t(rawOffset) + (rva - virtualAddress);
        }
        b_.fail("address outside every section");
    }

private:
    const Bytes& b_;
    uint16_t sectionCount_ = 0;
    uint64_t optional_ = 0;
    uint64_t sections_ = 0;
};

// Reads the export directory's name table. The name count is at +24 and the table's address at
// +32, and each entry is the 4-byte address of a NUL-terminated name. Only named exports are
// listed, and a file with no export directory gives an empty list.
std::vector<std::string> peExports(const Bytes& b)
{
    const PeLayout layout(b);
    const uint32_t exportRva = layout.directory(0);
    if (exportRva == 0)
        return {};
    const uint64_t dir = layout.toOffset(exportRva);
    const auto nameCount = b.read<uint32_t>(dir + 24);
    const uint64_t nameTable = layout.toOffset(b.read<uint32_t>(dir + 32));
    std::vector<std::string> names;
    for (uint32_t i = 0; i < nameCount; ++i)
        names.push_back(b.cString(layout.toOffset(b.read<uint32_t>(nameTable + uint64_t(i) * 4))));
    return names;
}

// The import directory: 20-byte descriptors up to an all-zero one, each naming one library.
std::vector<std::string> peImports(const Bytes& b)
{
    const PeLayout layout(b);
    const uint32_t importRva = layout.directory(1);
    if (importRva == 0)
        return {};
    std::vector<std::string> names;
    // Each descriptor's name address is at +12. The loop stops at a descriptor whose words at 0,
    // 12 and 16 are all zero.
    for (uint64_t d = layout.toOffset(importRva);; d += 20) {
        const auto nameRva = b.read<uint32_t>(d + 12);
        if (nameRva == 0 && b.read<uint32_t>(d) == 0 && b.read<uint32_t>(d + 16) == 0)
            break;
        // A descriptor with no name but other nonzero fields is skipped and does not end the walk.
        if (nameRva != 0)
            names.push_back(b.cString(layout.toOffset(nameRva)));
        // Bounds the walk: a directory whose terminator is never reached fails once there are more
        // than 4096 names, instead of reading until it runs off the file.
        if (names.size() > 4096)
            b.fail("an import directory without end");
    }
    return names;
}

// Every loadable segment's bytes must be in the file: the system loader maps them, and a page
// past the end of a mapped file faults on first touch instead of failing the load.
void checkElfExtents(const Bytes& b, const std::filesystem::path& file)
{
    // These are the program header table's offset, entry size and count in the 64-bit ELF header.
    const auto phoff = b.read<uint64_t>(0x20);
    const auto phentsize = b.read<uint16_t>(0x36);
    const auto phnum = b.read<uint16_t>(0x38);
    // 56 is the size of a 64-bit program header; an empty table is accepted whatever entry size it
    // declares.
    if (phnum > 0 && phentsize < 56)
        b.fail("bad program header table");
    for (uint16_t i = 0; i < phnum; ++i) {
        const uint64_t ph = phoff + uint64_t(i) * phentsize;
        if (b.read<uint32_t>(ph) != 1) // PT_LOAD
            continue;
        const auto offset = b.read<uint64_t>(ph + 0x08);
        const auto fileSize = b.read<uint64_t>(ph + 0x20);
        // Uses the same wrap-free test as Bytes::read. Example: a 4096-byte file with a segment of
        // 200 bytes at offset 4000 needs 4200 bytes and is refused.
        if (offset > b.size() || b.size() - offset < fileSize)
            throw HostError(file.string() + ": cut short: " + std::to_string(b.size()) +
                            " bytes, but its segments need " + std::to_string(offset + fileSize));
    }
}

// Checks that the file holds the PE headers and every section's raw data. needed starts at the
// headers' size and grows to the furthest section end. Sections with no raw data take no room in
// the file and are left out.
void checkPeExtents(const Bytes& b, const std::filesystem::path& file)
{
    const auto pe = b.read<uint32_t>(0x3C);
    const uint64_t coff = uint64_t(pe) + 4;
    const auto sectionCount = b.read<uint16_t>(coff + 2);
    const auto optionalSize = b.read<uint16_t>(coff + 16);
    const uint64_t sections = coff + 20 + optionalSize;
    uint64_t needed = b.read<uint32_t>(coff + 20 + 60); // size of the headers
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const uint64_t s = sections + uint64_t(i) * 40;
        const auto rawSize = b.read<uint32_t>(s + 16);
        const auto rawOffset = b.read<uint32_t>(s + 20);
        if (rawSize > 0)
            needed = std::max<uint64_t>(needed, uint64_t(rawOffset) + rawSize);
    }
    if (needed > b.size())
        throw HostError(file.string() + ": cut short: " + std::to_string(b.size()) +
                        " bytes, but its sections need " + std::to_string(needed));
}

Bytes readFile(const std::filesystem::path& file)
{
    // Opening at the end (ate) lets tellg give the size without a separate seek.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in)
        throw HostError(file.string() + ": cannot open the file");
    // One read of the whole file: a byte at a time through a stream iterator cost more than
    // loading the library itself.
    const std::streamoff size = in.tellg();
    if (size < 0)
        throw HostError(file.string() + ": cannot tell the file's size");
    // A zero-length file gives an empty buffer, which isElf and isPe then refuse through their
    // size tests.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        throw HostError(file.string() + ": cannot read the file");
    return Bytes(std::move(bytes), file);
}

// The size test comes first because read would throw "truncated file" on a short buffer instead of
// answering false.
bool isElf(const Bytes& b)
{
    return b.size() >= 4 && b.read<uint32_t>(0) == 0x464C457F; // "\x7F" "ELF"
}

bool isPe(const Bytes& b)
{
    return b.size() >= 2 && b.read<uint16_t>(0) == 0x5A4D; // "MZ"
}

} // namespace

// Tries the ELF magic first, then PE; any other file throws.
std::vector<std::string> readExports(const std::filesystem::path& file)
{
    const Bytes bytes = readFile(file);
    if (isElf(bytes))
        return elfExports(bytes);
    if (isPe(bytes))
        return peExports(bytes);
    bytes.fail("neither an ELF nor a PE library");
}

std::vector<std::string> readPeImports(const std::filesystem::path& file)
{
    const Bytes bytes = readFile(file);
    if (!isPe(bytes))
        bytes.fail("not a PE library");
    return peImports(bytes);
}

// Only the platform's own format passes: PE on Windows, ELF elsewhere. The extents are checked
// before the exports are parsed, so a cut-short file is reported as such. The export name is
// compared exactly and case-sensitively.
void checkModuleFile(const std::filesystem::path& file)
{
    const Bytes bytes = readFile(file);
#if defined(_WIN32)
    const bool native = isPe(bytes);
    const char* expected = "a 64-bit Windows library";
#else
    const bool native = isElf(bytes);
    const char* expected = "a 64-bit ELF shared library";
#endif
    if (!native)
        throw HostError(file.string() + ": not a loadable module library: not " + expected);
    std::vector<std::string> exports;
    // Once native holds, the two magic numbers exclude each other, so this branch always follows
    // the platform's format.
    if (isElf(bytes)) {
        checkElfExtents(bytes, file);
        exports = elfExports(bytes);
    } else {
        checkPeExtents(bytes, file);
        exports = peExports(bytes);
    }
    if (std::find(exports.begin(), exports.end(), "MP_GetFactory") == exports.end())
        throw HostError(file.string() + ": the library does not export MP_GetFactory");
}

} // namespace pmhost
