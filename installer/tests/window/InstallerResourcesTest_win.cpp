/*
 * Checks the dialog template inside the installer program without running that program. The
 * fixture maps the staged executable as data and finds a dialog by number; readDialog then walks
 * its bytes in order through a TemplateReader and fills plain structs, which the test compares
 * with the expected layout. A template that ends too soon throws, which fails the test at once,
 * while a wrong header field is recorded and the reading goes on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "vci/PlatformProfile.h"
#include "vci/base/TextConversion.h"

#include <windows.h>

namespace {

// A dialog template as the installer's resources hold it (DLGTEMPLATEEX and
// its items). Names given by number read as "#<number>"; control classes read
// in capitals, the predefined ones by name whichever way they are stored.
struct DialogControl {
    int id;
    std::wstring windowClass;
    std::wstring title;
    DWORD style;
    short x, y, cx, cy;
};

struct DialogTemplate {
    DWORD style;
    short cx, cy;
    std::wstring caption;
    WORD pointSize;
    std::wstring typeface;
    std::vector<DialogControl> controls;
};

// A cursor over memory it does not own: the module must stay loaded while it reads. Reads and
// skips go through check before `at` moves, so `at` stays between start and end.
class TemplateReader {
public:
    TemplateReader(const BYTE* start, DWORD size) : start(start), at(start), end(start + size) {}

    WORD word() { return read<WORD>(); }
    DWORD dword() { return read<DWORD>(); }
    short coordinate() { return read<short>(); }
    BYTE byte() { return read<BYTE>(); }
    // Consumes the closing zero but leaves it out of the result. Text without one runs into check
    // and throws.
    std::wstring text() {
        std::wstring result;
        for (WORD unit = word(); unit != 0; unit = word()) result.push_back(static_cast<wchar_t>(unit));
        return result;
    }
    // The first word decides the form: 0 is an empty name, 0xFFFF announces a number, so FFFF 0080
    // reads as "#128". Any other word is already the first character, so the cursor steps back for
    // text to read it again.
    std::wstring nameOrNumber() {
        const WORD first = word();
        if (first == 0) return std::wstring();
        if (first == 0xFFFF) return L"#" + std::to_wstring(word());
        at -= sizeof(WORD);
        return text();
    }
    // alignItem passes 0 to 3 bytes: at offset 30 it skips (4 - 2) % 4 = 2, and at offset 32 the
    // outer % 4 turns 4 into 0.
    void skip(std::size_t bytes) {
        check(bytes);
        at += bytes;
    }
    // Items start on a four-byte boundary of the template.
    void alignItem() { skip((4 - (at - start) % 4) % 4); }

private:
    template <typename T>
    T read() {
        check(sizeof(T));
        T value;
        // A copy works at any address, which reading through a cast pointer would not guarantee.
        std::memcpy(&value, at, sizeof(T));
        at += sizeof(T);
        return value;
    }
    void check(std::size_t bytes) const {
        // Compares with what is left, as at + bytes could already point beyond the buffer.
        if (static_cast<std::size_t>(end - at) < bytes) throw std::runtime_error("dialog template ends early");
    }

    const BYTE* start;
    const BYTE* at;
    const BYTE* end;
};

// Numbers other than these two pass unchanged, and a stored "SysLink" compares as "SYSLINK".
std::wstring controlClass(std::wstring stored) {
    if (stored == L"#128") return L"BUTTON";
    if (stored == L"#130") return L"STATIC";
    for (wchar_t& c : stored) c = static_cast<wchar_t>(std::towupper(c));
    return stored;
}

// Names and texts vary in length, so later fields have no fixed offset: values nobody needs must
// still be read, in this order and width. EXPECT_EQ evaluates its arguments once, so a read inside
// it moves the cursor once.
DialogTemplate readDialog(const BYTE* data, DWORD size) {
    TemplateReader reader(data, size);
    EXPECT_EQ(reader.word(), 1) << "version";
    EXPECT_EQ(reader.word(), 0xFFFF) << "an extended template";
    DialogTemplate dialog{};
    reader.dword();  // help id
    reader.dword();  // extended style
    dialog.style = reader.dword();
    const WORD items = reader.word();
    reader.coordinate();
    reader.coordinate();
    dialog.cx = reader.coordinate();
    dialog.cy = reader.coordinate();
    EXPECT_EQ(reader.nameOrNumber(), L"") << "menu";
    EXPECT_EQ(reader.nameOrNumber(), L"") << "class";
    dialog.caption = reader.text();
    // The font fields exist only with a font style; read without one, they would swallow the start
    // of the first item. Otherwise pointSize stays 0 and typeface empty.
    if (dialog.style & (DS_SETFONT | DS_SHELLFONT)) {
        dialog.pointSize = reader.word();
        reader.word();  // weight
        reader.byte();  // italic
        reader.byte();  // character set
        dialog.typeface = reader.text();
    }
    for (WORD index = 0; index < items; ++index) {
        // Aligned before an item and not after it, since the last item need not be followed by
        // padding and skipping there could throw.
        reader.alignItem();
        DialogControl control{};
        reader.dword();  // help id
        reader.dword();  // extended style
        control.style = reader.dword();
        control.x = reader.coordinate();
        control.y = reader.coordinate();
        control.cx = reader.coordinate();
        control.cy = reader.coordinate();
        // The id takes 32 bits here, so a stored 0xFFFFFFFF becomes the -1 the test looks up.
        control.id = static_cast<int>(reader.dword());
        control.windowClass = controlClass(reader.nameOrNumber());
        control.title = reader.nameOrNumber();
        // The word counts the bytes of creation data that follow it; 0 skips nothing.
        reader.skip(reader.word());
        dialog.controls.push_back(control);
    }
    return dialog;
}

class InstallerResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path program =
            std::filesystem::path(VCI_STAGE_BIN_DIR) / (std::string("vespraconnectorinstaller") + vci::platform::EXECUTABLE_SUFFIX);
        // Mapped for its resources only: none of the program's code runs.
        module = ::LoadLibraryExW(vci::widen(program.string()).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << program << ": " << ::GetLastError();
    }
    void TearDown() override {
        // TearDown also runs after the assertion in SetUp has failed, with module still null.
        if (module != nullptr) ::FreeLibrary(module);
    }

    // Throws because ASSERT macros cannot be used in a function that returns a value. The locked
    // bytes belong to the module and need no release; readDialog copies what it keeps.
    DialogTemplate dialog(int id) const {
        const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_DIALOG));
        if (found == nullptr) throw std::runtime_error("no dialog " + std::to_string(id));
        const HGLOBAL loaded = ::LoadResource(module, found);
        const auto* data = static_cast<const BYTE*>(::LockResource(loaded));
        if (data == nullptr) throw std::runtime_error("dialog " + std::to_string(id) + " cannot be read");
        return readDialog(data, ::SizeofResource(module, found));
    }

    HMODULE module = nullptr;
};

// The pointer leads into dialog.controls and is valid only while that vector lives unchanged. The
// first match wins; null means none.
const DialogControl* controlWithId(const DialogTemplate& dialog, int id) {
    for (const DialogControl& control : dialog.controls) {
        if (control.id == id) return &control;
    }
    return nullptr;
}

// The layout in dialog units; the error icon is set on control -1 at run time,
// which shows it in the rectangle the template gives.
TEST_F(InstallerResourcesTest, ErrorDialogTemplateHasItsCaptionFontAndControlsInPlace) {
    const DialogTemplate error = dialog(104);
    EXPECT_EQ(error.style, 0x80c800c8u);
    EXPECT_EQ(error.caption, L"Error");
    EXPECT_EQ(error.cx, 245);
    EXPECT_EQ(error.cy, 82);
    EXPECT_EQ(error.pointSize, 8);
    EXPECT_EQ(error.typeface, L"MS Shell Dlg");
    // With three different ids looked up below, this count rules out an additional control.
    ASSERT_EQ(error.controls.size(), 3u);

    const struct {
        int id;
        std::wstring windowClass;
        std::wstring title;
        DWORD kindMask;
        DWORD kind;
        short x, y, cx, cy;
    } expected[] = {
        {-1, L"STATIC", L"#103", SS_TYPEMASK, SS_ICON, 15, 17, 21, 20},  // showing icon 103
        {IDOK, L"BUTTON", L"OK", BS_TYPEMASK, BS_DEFPUSHBUTTON, 188, 61, 50, 14},
        {105, L"SYSLINK", L"", 0, 0, 49, 17, 189, 42},
    };
    // Looked up by id, so the order in the template is free. The mask limits the style check to
    // the bits of the control's kind; for the link it is 0 and compares nothing.
    for (const auto& want : expected) {
        SCOPED_TRACE(want.id);
        const DialogControl* control = controlWithId(error, want.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->windowClass, want.windowClass);
        EXPECT_EQ(control->title, want.title);
        EXPECT_EQ(control->style & want.kindMask, want.kind);
        EXPECT_EQ(control->style & (WS_CHILD | WS_VISIBLE), static_cast<DWORD>(WS_CHILD | WS_VISIBLE));
        EXPECT_EQ(std::vector<short>({control->x, control->y, control->cx, control->cy}),
                  std::vector<short>({want.x, want.y, want.cx, want.cy}));
    }
}

}  // namespace
