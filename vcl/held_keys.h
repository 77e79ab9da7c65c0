#pragma once

class QKeyEvent;

namespace vcl {

// The keys held down, as the program's windows have seen them pressed and
// released: what tells a held key's repeats from presses of their own,
// however close together a tool sends these. A press is a repeat when the
// platform knows it to be one, or when its key is still held from an earlier
// press, no release having come between to any of the program's windows.
//
// X11 repeats a held key, unless asked otherwise, as a release and a press
// at one time, and Qt marks the pair as a repeat when it finds the press
// already queued behind the release: a guess from the time, which two presses
// sent within one millisecond meet, and a repeat whose press is not yet
// queued does not. The server is asked instead to repeat a held key by
// presses alone (XKB's detectable auto-repeat); every release is then the key
// going up, and Qt's marks are not read.

// Starts keeping track, once for each application object.
void TrackHeldKeys();

// Takes a press in: true if it is a repeat.
bool TakePress(const QKeyEvent &press);

// Whether a release is the key going up, not half of a repeat.
bool IsKeyUp(const QKeyEvent &release);

// Takes in a release that no window is given (dropped while the program
// waits for a call): the key is up all the same.
void NoteRelease(const QKeyEvent &release);

// Whether the key (a Qt::Key) is held down.
bool IsHeld(int key);

// Asks the window system to repeat a held key by presses alone, with no
// release between; true if it does so from now on (X11 with XKB).
bool RepeatByPressesAlone();

} // namespace vcl
