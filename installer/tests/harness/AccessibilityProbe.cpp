// Prints what the applications on the accessibility bus show, one object a
// line: depth, role, name, text and screen box, tab-separated, with line breaks
// in texts written as "\n".
//   accessibilityprobe                 the whole tree
//   accessibilityprobe --point TEXT    the screen point in the middle of the first
//                                      character of TEXT in any text shown
#include <atspi/atspi.h>

#include <cstdio>
#include <string>

namespace {

// Takes over the string, which the AT-SPI calls hand to the caller to free. Null, their answer on
// failure, becomes an empty string, and g_free accepts it.
std::string takeString(gchar* text) {
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
}

// Keeps each object on one line with a fixed number of fields: a line break or tab in a text would
// otherwise look like the end of a line or field.
std::string escaped(const std::string& text) {
    std::string result;
    for (const char c : text) {
        if (c == '\n') {
            result += "\\n";
        } else if (c == '\t') {
            result += "\\t";
        } else {
            result += c;
        }
    }
    return result;
}

// An object without the text interface gives the same empty result as one with no text. The
// interface comes with a reference of its own, which is released here.
std::string textOf(AtspiAccessible* object) {
    AtspiText* text = atspi_accessible_get_text_iface(object);
    if (text == nullptr) {
        return "";
    }
    const gint length = atspi_text_get_character_count(text, nullptr);
    std::string content = takeString(atspi_text_get_text(text, 0, length, nullptr));
    g_object_unref(text);
    return content;
}

// Searches depth first, an object's own text before its children, and prints only the first match.
// False means that nothing was printed for this object or below it.
bool pointAt(AtspiAccessible* object, const std::string& wanted) {
    const std::string content = textOf(object);
    const std::size_t at = content.find(wanted);
    if (at != std::string::npos) {
        AtspiText* text = atspi_accessible_get_text_iface(object);
        // find counts bytes, AT-SPI counts characters. In "né Ok" the word "Ok" starts at byte 4
        // but at character 3, because "é" takes two bytes in UTF-8.
        const glong offset = g_utf8_pointer_to_offset(content.c_str(), content.c_str() + at);
        AtspiRect* box = atspi_text_get_character_extents(text, static_cast<gint>(offset), ATSPI_COORD_TYPE_SCREEN,
                                                          nullptr);
        g_object_unref(text);
        // Without a box there is no point to print, and the search goes on among the children.
        if (box != nullptr) {
            std::printf("%d %d\n", box->x + box->width / 2, box->y + box->height / 2);
            g_free(box);
            return true;
        }
    }
    const gint children = atspi_accessible_get_child_count(object, nullptr);
    for (gint index = 0; index < children; ++index) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, index, nullptr);
        const bool found = child != nullptr && pointAt(child, wanted);
        // The child's reference is released before the result is looked at, so a match does not
        // leave it held.
        if (child != nullptr) {
            g_object_unref(child);
        }
        if (found) {
            return true;
        }
    }
    return false;
}

// Prints an object before its children, so the depth at the start of each line is enough to
// rebuild the tree.
void dump(AtspiAccessible* object, int depth) {
    const std::string role = takeString(atspi_accessible_get_role_name(object, nullptr));
    const std::string name = takeString(atspi_accessible_get_name(object, nullptr));
    // An object without a screen box is printed with 0 0 0 0, which keeps the number of fields the
    // same.
    int x = 0, y = 0, width = 0, height = 0;
    AtspiComponent* component = atspi_accessible_get_component_iface(object);
    if (component != nullptr) {
        AtspiRect* box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
        if (box != nullptr) {
            x = box->x;
            y = box->y;
            width = box->width;
            height = box->height;
            g_free(box);
        }
        g_object_unref(component);
    }
    std::printf("%d\t%s\t%s\t%s\t%d %d %d %d\n", depth, role.c_str(), escaped(name).c_str(),
                escaped(textOf(object)).c_str(), x, y, width, height);
    const gint children = atspi_accessible_get_child_count(object, nullptr);
    for (gint index = 0; index < children; ++index) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, index, nullptr);
        // A null child, such as one that went away after the count was taken, is left out and the
        // others are still printed.
        if (child != nullptr) {
            dump(child, depth + 1);
            g_object_unref(child);
        }
    }
}

}  // namespace

// Ends with 0 on success, 1 if --point finds no such text and 2 without an accessibility bus.
// Arguments other than --point with one text print the whole tree.
int main(int argc, char** argv) {
    if (atspi_init() < 0) {
        std::fprintf(stderr, "no accessibility bus\n");
        return 2;
    }
    AtspiAccessible* desktop = atspi_get_desktop(0);
    int result = 0;
    if (argc == 3 && std::string(argv[1]) == "--point") {
        result = pointAt(desktop, argv[2]) ? 0 : 1;
    } else {
        dump(desktop, 0);
    }
    g_object_unref(desktop);
    return result;
}
