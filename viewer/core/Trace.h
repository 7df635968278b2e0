/*
 * Prints a labelled wall-clock timestamp in microseconds to stderr for timing traces.
 */
#pragma once
#include <cstdio>
#include <ctime>
inline void TraceMark(const char* what) {
    timespec t; clock_gettime(CLOCK_REALTIME, &t);
    std::fprintf(stderr, "T %ld.%06ld %s\n", long(t.tv_sec), long(t.tv_nsec / 1000), what);
}
