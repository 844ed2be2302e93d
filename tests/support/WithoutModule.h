#pragma once

#include <QString>

// Runs the case `testName` of this test program again in a child whose libraries are the build's
// but `module`, as links in a folder found first through LD_LIBRARY_PATH: the module loader,
// which looks beside the wire library it was loaded from, then finds no such module. The child's
// environment has `marker` set, so that the case knows it is the run (and the parent skips it).
// Fails the calling test when the child fails, crashes or skips the case.
void runWithoutModule(const char* module, const char* marker, const QString& testName);
