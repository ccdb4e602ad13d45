// What the test main sets up for every test process.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

TEST (TestMain, AWriteToAPipeWithoutAReaderFailsInsteadOfEndingTheProcess)
{
    int ends[2];
    ASSERT_EQ (pipe (ends), 0);
    close (ends[0]);

    const char byte = 1;
    errno = 0;
    EXPECT_EQ (write (ends[1], &byte, 1), -1);
    EXPECT_EQ (errno, EPIPE);
    close (ends[1]);
}
