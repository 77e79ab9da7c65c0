/*
 * Counts each bell request before handing it to Qt, whether or not anything sounds.
 */
#include "vcl/beep.h"

#include <QApplication>

namespace vcl {

namespace {
int beeps = 0;
}

void MessageBeep()
{
    ++beeps;
    QApplication::beep();
}

int BeepsSoFar()
{
    return beeps;
}

} // namespace vcl
