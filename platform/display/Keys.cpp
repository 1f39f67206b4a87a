/*
 * Translates X key symbols into virtual keys. Contiguous ranges are computed, irregular keys are
 * looked up in a table, and remaining printable characters go through VkKeyScan. The first match
 * wins.
 */
#include "Keys.h"

#include <platform/ui/Input.h>

#include <X11/keysym.h>

namespace plat::display {

namespace {

struct KeyMapping {
    unsigned long keysym;
    int vk;
};

// Left and right modifiers share one virtual key, so the side is lost.
constexpr KeyMapping kKeys[] = {
    {XK_BackSpace, VK_BACK},
    {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_TAB},
    {XK_Return, VK_RETURN},
    {XK_KP_Enter, VK_RETURN},
    {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE},
    {XK_Delete, VK_DELETE},
    {XK_Insert, VK_INSERT},
    {XK_Home, VK_HOME},
    {XK_End, VK_END},
    {XK_Prior, VK_PRIOR},
    {XK_Next, VK_NEXT},
    {XK_Left, VK_LEFT},
    {XK_Right, VK_RIGHT},
    {XK_Up, VK_UP},
    {XK_Down, VK_DOWN},
    {XK_Shift_L, VK_SHIFT},
    {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL},
    {XK_Control_R, VK_CONTROL},
    {XK_Alt_L, VK_MENU},
    {XK_Alt_R, VK_MENU},
    {XK_Caps_Lock, VK_CAPITAL},
    {XK_Menu, VK_APPS},
    {XK_Pause, VK_PAUSE},
    {XK_Num_Lock, VK_NUMLOCK},
    {XK_Scroll_Lock, VK_SCROLL},
    {XK_KP_Multiply, VK_MULTIPLY},
    {XK_KP_Add, VK_ADD},
    {XK_KP_Subtract, VK_SUBTRACT},
    {XK_KP_Decimal, VK_DECIMAL},
    {XK_KP_Divide, VK_DIVIDE},
};

} // namespace

int VirtualKeyOf(unsigned long keysym) {
    // Letter keys use the capital's code in either case: 'c' gives 'A' + 2, which is 'C'.
    if (keysym >= XK_a && keysym <= XK_z)
        return int('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return int(keysym);
    if (keysym >= XK_0 && keysym <= XK_9)
        return int(keysym);
    if (keysym >= XK_F1 && keysym <= XK_F12)
        return int(VK_F1 + (keysym - XK_F1));
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return int(VK_NUMPAD0 + (keysym - XK_KP_0));
    for (const auto& k : kKeys)
        if (k.keysym == keysym)
            return k.vk;
    // The other printable characters through the US layout.
    if (keysym >= 0x20 && keysym < 0x7F) {
        // The low byte is the key and the high byte the shift state, which is dropped: '!' gives
        // 0x0131 and so 0x31, the 1 key. A result of -1 means no key.
        int16_t scan = VkKeyScan(char(keysym));
        return scan == -1 ? 0 : (scan & 0xFF);
    }
    return 0;
}

} // namespace plat::display
