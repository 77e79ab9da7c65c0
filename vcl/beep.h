#pragma once

namespace vcl {

// Rings the platform's bell. Every beep of the platform layer goes through here.
void MessageBeep();

// How many times MessageBeep has rung since the program started.
int BeepsSoFar();

} // namespace vcl
