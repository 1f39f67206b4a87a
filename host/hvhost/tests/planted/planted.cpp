// A stand-in for a system library that someone left in a data folder: when a
// program loads it, its constructor leaves a file in the current folder.
#include <fcntl.h>
#include <unistd.h>

__attribute__((constructor)) static void LeaveMark()
{
    int fd = open("planted-library-ran", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0)
        close(fd);
}
