// Reads the resources linked into an executable from its file, as Explorer and the loader do.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::host {
namespace {

#pragma pack(push, 2)
// Layout of RT_GROUP_ICON data.
struct GroupIconEntry {
    BYTE width;  // 0 means 256
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInRes;
    // Number of the RT_ICON resource that holds this image. It ends the entry at 14 bytes; with
    // default alignment the DWORD would pad sizeof to 16, and both the size check and the entry
    // offsets in the icon test would be off.
    WORD id;
};
// Six bytes, followed directly by count entries.
struct GroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
#pragma pack(pop)

// Widens char by char, which is right only while the probe's path is ASCII.
std::wstring ProbePath() {
    const std::string path = VANTREL_RESOURCE_PROBE;
    return {path.begin(), path.end()};
}

// unique_ptr calls this only for a non-null handle, so a failed load frees nothing.
struct ModuleDeleter {
    void operator()(HMODULE module) const { ::FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleDeleter>;

// The bytes of one resource, empty if it is missing.
std::string ResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type) {
    const HRSRC found = ::FindResourceW(module, name, type);
    if (!found) return {};
    // The locked pointer is into the module's own mapping and is not freed separately. Copying
    // with an explicit size keeps embedded zero bytes and lets the result outlive the module.
    const HGLOBAL loaded = ::LoadResource(module, found);
    const auto* data = static_cast<const char*>(::LockResource(loaded));
    return data ? std::string(data, ::SizeofResource(module, found)) : std::string();
}

class ExecutableResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Mapped as data, the probe runs no code of its own, yet the resource functions accept the
        // handle. A fatal failure here skips the test body, so the tests use module_ unchecked.
        module_.reset(::LoadLibraryExW(ProbePath().c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
        ASSERT_TRUE(module_) << ::GetLastError();
    }

    Module module_;
};

TEST_F(ExecutableResourcesTest, IconGroupHoldsNinePngSizes) {
    const std::string group = ResourceBytes(module_.get(), MAKEINTRESOURCEW(101),
                                            MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    ASSERT_GE(group.size(), sizeof(GroupIconHeader));
    GroupIconHeader header;
    std::memcpy(&header, group.data(), sizeof(header));
    EXPECT_EQ(header.type, 1);
    // Nine images give 6 + 9 * 14 = 132 bytes. The exact match also keeps the reads in the loop
    // inside the group.
    ASSERT_EQ(group.size(), sizeof(header) + header.count * sizeof(GroupIconEntry));

    std::vector<int> sizes;
    for (WORD i = 0; i < header.count; ++i) {
        GroupIconEntry entry;
        std::memcpy(&entry, group.data() + sizeof(header) + i * sizeof(entry), sizeof(entry));
        const int size = entry.width == 0 ? 256 : entry.width;
        SCOPED_TRACE(size);
        sizes.push_back(size);
        EXPECT_EQ(entry.width, entry.height);
        EXPECT_EQ(entry.bitCount, 32);

        // Each image is a PNG of its listed size with an alpha channel.
        const std::string image = ResourceBytes(module_.get(), MAKEINTRESOURCEW(entry.id),
                                                MAKEINTRESOURCEW(3) /* RT_ICON */);
        ASSERT_EQ(image.size(), entry.bytesInRes);
        // The fixed fields read below end at byte 26: signature 8, chunk length 4, chunk type 4,
        // width 4, height 4, bit depth 1, colour type 1.
        ASSERT_GE(image.size(), 26u);
        EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(image.substr(12, 4), "IHDR");
        const auto bigEndian = [&](std::size_t at) {
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < 4; ++i)
                value = value << 8 | std::uint8_t(image[at + i]);
            return value;
        };
        EXPECT_EQ(bigEndian(16), std::uint32_t(size));
        EXPECT_EQ(bigEndian(20), std::uint32_t(size));
        EXPECT_EQ(image[25], 6) << "colour type RGBA";
    }
    // Compares order as well as content, so the group must list its images from smallest to
    // largest.
    EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 128, 256}));
}

TEST_F(ExecutableResourcesTest, VersionBlockNamesTheProduct) {
    const std::wstring path = ProbePath();
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The pointers VerQueryValueW hands back lead into block, which must stay alive and unmoved
    // while they are used.
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // MAKELONG takes the low word first: (0, 1) is 1.0 and (10103, 18) is 18.10103, together
    // 1.0.18.10103.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(10103, 18));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(10103, 18));

    WORD* translation = nullptr;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                                 reinterpret_cast<void**>(&translation), &length));
    // Length is in bytes here: one pair of language and code page, two WORDs.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1252);

    const struct {
        const wchar_t* name;
        std::wstring value;
    } strings[] = {
        {L"CompanyName", L"Vantrel"},
        {L"ProductName", L"Vantrel"},
        {L"FileDescription", L"Vantrel VPN Client"},
        {L"InternalName", L"Vantrel"},
        {L"OriginalFilename", L"Vantrel.exe"},
        {L"FileVersion", L"1.0.18+20260727"},
        {L"ProductVersion", L"1.0.18+20260727"},
    };
    for (const auto& s : strings) {
        SCOPED_TRACE(std::string(s.name, s.name + std::wcslen(s.name)));
        // The table's key is the translation pair above in hex: 0409 for the language, 04e4 for
        // code page 1252.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904e4\\") + s.name;
        wchar_t* value = nullptr;
        ASSERT_TRUE(::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value),
                                     &length));
        EXPECT_EQ(std::wstring(value), s.value);
    }
}

TEST_F(ExecutableResourcesTest, ManifestAsksForAdministratorAndPerMonitorDpi) {
    const std::string manifest =
        ResourceBytes(module_.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    ASSERT_FALSE(manifest.empty());
    // Matched as literal text, so attribute order and spacing count. The dpiAwareness fragment
    // starts at the closing bracket of its opening tag: attributes there are ignored, but
    // PerMonitorV2 must be the whole value.
    const char* expected[] = {
        R"(<assemblyIdentity name="Vantrel" version="1.0.0.0" processorArchitecture="amd64" type="win32"/>)",
        "<description>Vantrel VPN Client</description>",
        R"(<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>)",
        ">PerMonitorV2</dpiAwareness>",
        R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)",
    };
    // EXPECT rather than ASSERT lets one run report every missing fragment.
    for (const char* text : expected)
        EXPECT_NE(manifest.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace vantrel::host
