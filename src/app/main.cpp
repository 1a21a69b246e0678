/*
 * Hands the process arguments to the client and returns its exit code.
 */
#include "app/taliro_native_app.h"

int main(int argc, char* argv[])
{
    return taliro::runTaliroClient(argc, argv);
}
