#pragma once

#include "vcl/application.h"

#include <QTest>

// A test program's main with the platform layer's own application object, so
// that its exception report and event delivery are the ones under test.
#define VCL_TEST_MAIN(TestClass)                                                                   \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        vcl::TApplication application(argv[0]);                                                    \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
