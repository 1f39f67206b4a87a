/*
 * Checks that the last error belongs to a thread and that errno values are translated into
 * platform codes. The translation is tested as a pure mapping, as a call that also stores its
 * result, and for having a text to show for whatever it gives.
 */
#include <platform/base/FormatMessage.h>
#include <platform/base/LastError.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

using namespace plat;

TEST(LastError, EachThreadKeepsItsOwn) {
    SetLastError(ERROR_ACCESS_DENIED);
    // Neither start value is an expected result, so the checks pass only if the thread really
    // stored its readings.
    DWORD seenAtStart = 99, seenAfterSet = 0;
    std::thread other([&] {
        seenAtStart = GetLastError();
        SetLastError(ERROR_FILE_NOT_FOUND);
        seenAfterSet = GetLastError();
    });
    // The join must come before the checks: it makes the thread's writes to the captured variables
    // visible here.
    other.join();
    EXPECT_EQ(seenAtStart, ERROR_SUCCESS);
    EXPECT_EQ(seenAfterSet, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(LastError, ErrnoValuesMapToThePlatformCodes) {
    struct Case {
        int error;
        DWORD code;
    };
    // Several errno values share a code, ERROR_ACCESS_DENIED for one, so the mapping cannot be run
    // backwards.
    const Case cases[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EISDIR, ERROR_ACCESS_DENIED},
        {EBADF, ERROR_INVALID_HANDLE},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {EINVAL, ERROR_INVALID_PARAMETER},
        {EEXIST, ERROR_ALREADY_EXISTS},
        {ENOSPC, ERROR_DISK_FULL},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {EXDEV, ERROR_NOT_SAME_DEVICE},
        {EROFS, ERROR_WRITE_PROTECT},
        {EIO, ERROR_IO_DEVICE},
        {EHOSTDOWN, ERROR_GEN_FAILURE}, // nothing of the platform's own
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorFromErrno(c.error), c.code) << "errno " << c.error;

    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(SetLastErrorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A caller that reports a failed call shows the system's text of the code;
// every code the mapping gives must have one.
TEST(LastError, EveryMappedCodeHasASystemText) {
    // The range also covers numbers that name no errno value, so the fallback code needs a text
    // too.
    for (int error = 0; error < 200; ++error) {
        DWORD code = ErrorFromErrno(error);
        EXPECT_NE(SystemErrorText(code), nullptr) << "errno " << error << " gives " << code;
    }
}
