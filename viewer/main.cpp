/*
 * Hands the command line to RunViewer and returns its exit status.
 */
#include "ViewerApplication.h"

int main(int argc, char** argv) {
    return mirkal::viewer::RunViewer(argc, argv);
}
