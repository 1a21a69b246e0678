#pragma once

// One test executable for several test classes (one link of the libraries for all of them), each
// class run in a process of its own, set up as its own main would set it up. The executable is
// its first class's test, run with that class's arguments (test functions, Qt Test options); a
// first argument naming another class runs that class instead, with the arguments after the name:
//
//     int main(int argc, char** argv)
//     {
//         return taliro::testing::runTestClass(
//             argc, argv, {{"ScreenFitTest", runScreenFitTest}, {"ListRowsTest",
//             runListRowsTest}});
//     }
//
//     screen_fit_test windowOpensWithinTheScreen
//     screen_fit_test ListRowsTest rowsTakeTheListsWidth
//
// Each class's file gives its run function; where the class had QTEST_MAIN (QTEST_GUILESS_MAIN):
//
//     int runListRowsTest(int argc, char** argv)
//     {
//         return taliro::testing::runAsQTestMain<QApplication, ListRowsTest>(argc, argv);
//     }

#include <QTest>

#include <cstring>
#include <initializer_list>

namespace taliro::testing {

struct TestClass
{
    const char* name;
    int (*run)(int argc, char** argv);
};

// Runs the class `argv[1]` names, or else the first of `classes`.
inline int runTestClass(int argc, char** argv, std::initializer_list<TestClass> classes)
{
    if (argc > 1) {
        for (const TestClass& test : classes) {
            if (std::strcmp(argv[1], test.name) == 0) {
                argv[1] = argv[0];
                return test.run(argc - 1, argv + 1);
            }
        }
    }
    return classes.begin()->run(argc, argv);
}

// What QTEST_MAIN (Application = QApplication) or QTEST_GUILESS_MAIN (QCoreApplication) does.
template<class Application, class Test>
int runAsQTestMain(int argc, char** argv)
{
    Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace taliro::testing
