// setenv and unsetenv for the Windows test programs, which use them as on
// POSIX to vary the environment that the code under test reads. Declared in
// every test source on Windows (a forced include), so the tests stay one text.
#pragma once

#ifdef _WIN32

// They change the process's wide environment, the one the program reads, and
// not the C library's narrow copy: code that still read the narrow copy would
// not see the change, and its test would fail, as it should. An empty value
// leaves the variable set and empty, as on POSIX.
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);

#endif
