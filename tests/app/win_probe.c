/* Reads a Windows program's windows as its user sees them, for the tests
 * under Wine, where a dialog is one X window and its controls are known to
 * no X client: for each visible top-level window of the title given, a line
 * "window" (blanks at a title's end aside), then a line for each visible
 * control inside it: its class, its state, its place on the screen and its
 * text, tab-separated, in UTF-8.
 *
 *   win_probe TITLE
 *
 * The state is "on" or "off" for a check box or a radio button, "-" for
 * any other control, followed by ",disabled" when the control takes no
 * input. The place is "x,y,width,height" in the screen's pixels, which are
 * the X server's under Wine. Line breaks in a text are written as \n.
 * Exits 1 when no window has the title. */

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static void WriteUtf8(const wchar_t *text)
{
    char bytes[16384];
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL, NULL);
    if (length > 0)
        fputs(bytes, stdout);
}

/* A control's answer, or 0 when its program does not answer within a
 * second (it is starting, or busy): the caller reads again later. */
static LRESULT Ask(HWND control, UINT message, WPARAM first, LPARAM second)
{
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(control, message, first, second, SMTO_ABORTIFHUNG, 1000, &answer))
        return 0;
    return (LRESULT)answer;
}

static BOOL CALLBACK WriteControl(HWND control, LPARAM unused)
{
    wchar_t kind[128], text[2048] = L"";
    LONG style = GetWindowLongW(control, GWL_STYLE);
    LONG type = style & BS_TYPEMASK;
    const wchar_t *state = L"-";
    (void)unused;
    if (!IsWindowVisible(control))
        return TRUE;
    if (!GetClassNameW(control, kind, sizeof kind / sizeof kind[0]))
        kind[0] = L'\0';
    if (wcsicmp(kind, L"Button") == 0
        && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON
            || type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE))
        state = Ask(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? L"on" : L"off";
    Ask(control, WM_GETTEXT, sizeof text / sizeof text[0], (LPARAM)text);
    WriteUtf8(kind);
    fputs("\t", stdout);
    WriteUtf8(state);
    if (!IsWindowEnabled(control))
        fputs(",disabled", stdout);
    RECT place = {0, 0, 0, 0};
    GetWindowRect(control, &place);
    printf("\t%ld,%ld,%ld,%ld\t", place.left, place.top, place.right - place.left,
        place.bottom - place.top);
    /* The text on one line: CR dropped, LF written as \n. */
    wchar_t line[2 * sizeof text / sizeof text[0]], *to = line;
    for (const wchar_t *at = text; *at; ++at) {
        if (*at == L'\n') {
            *to++ = L'\\';
            *to++ = L'n';
        } else if (*at != L'\r') {
            *to++ = *at;
        }
    }
    *to = L'\0';
    WriteUtf8(line);
    fputs("\n", stdout);
    return TRUE;
}

static const wchar_t *wanted;
static int found;

static BOOL CALLBACK WriteWindow(HWND window, LPARAM unused)
{
    wchar_t title[512];
    int length;
    (void)unused;
    if (!IsWindowVisible(window))
        return TRUE;
    /* Blanks after the title are not seen: an installer's pages end its
     * title with one. */
    /* Read from the window's own record: asking a busy program would wait. */
    length = InternalGetWindowText(window, title, sizeof title / sizeof title[0]);
    while (length > 0 && title[length - 1] == L' ')
        title[--length] = L'\0';
    if (length == 0 || wcscmp(title, wanted) != 0)
        return TRUE;
    found = 1;
    fputs("window\n", stdout);
    EnumChildWindows(window, WriteControl, 0);
    return TRUE;
}

int wmain(int count, wchar_t **arguments)
{
    if (count != 2) {
        fputs("usage: win_probe TITLE\n", stderr);
        return 2;
    }
    wanted = arguments[1];
    EnumWindows(WriteWindow, 0);
    fflush(stdout);
    return found ? 0 : 1;
}
