#include "app/KastolSingleInstance.h"

#include "modules/KX_core/log/KXNotices.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace juce
{

namespace
{
    constexpr int connectAttempts = 20;     // a first copy may still be starting up
    constexpr int connectRetryMs = 100;
    constexpr int maxPendingBytes = 64 * 1024;
    constexpr int answerPollMs = 50;

    void closeIfOpen (int& fd)
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }

    String lastError() { return String (std::strerror (errno)); }
} // namespace

KastolSingleInstance::KastolSingleInstance (const File& folderToUse) : folder (folderToUse) {}

KastolSingleInstance::~KastolSingleInstance()
{
    stopTimer();
    closeIfOpen (readFd);
    closeIfOpen (keepOpenFd);
    closeIfOpen (lockFd); // releases the lock
}

bool KastolSingleInstance::acquire()
{
    if (lockFd >= 0)
        return true;

    lockProblem.clear();

    if (! folder.isDirectory())
        folder.createDirectory();

    const auto path = getLockFile().getFullPathName();
    const int fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
    {
        const auto error = lastError();

        // Where nothing can be written, two copies have nothing to share.
        if (! folder.isDirectory() || ::access (folder.getFullPathName().toRawUTF8(), W_OK) != 0)
        {
            kx::notice ("cannot open the instance lock " + path + ": " + error
                        + "; nothing can be kept in its folder, starting without it");
            return true;
        }

        // Anywhere else a second copy would go on writing the same settings.
        lockProblem = "its lock file " + path + " cannot be opened (" + error + "), so it cannot tell whether "
                      "another copy uses the same settings. If no other copy runs, remove that file.";
        kx::notice ("cannot open the instance lock " + path + ": " + error + "; not starting");
        return false;
    }

    // An open-file-description lock: held as long as this descriptor is open,
    // whatever else the process opens and closes, and refused to every other
    // open of the file, in this process too.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;

    if (::fcntl (fd, F_OFD_SETLK, &lock) != 0)
    {
        const auto error = errno;
        ::close (fd);

        if (error == EAGAIN || error == EACCES)
            return false;

        kx::notice ("cannot lock " + path + ": " + String (std::strerror (error)) + "; starting without the lock");
        return true;
    }

    lockFd = fd;
    writeLockState ("starting");
    listen();
    return true;
}

void KastolSingleInstance::markRunning()
{
    writeLockState ("running");
}

void KastolSingleInstance::markEnding()
{
    writeLockState ("ending");
}

void KastolSingleInstance::writeLockState (const char* state)
{
    if (lockFd < 0)
        return;

    // "<process id> <state> <ms since 1970 when written>"
    const auto text = (String ((int) ::getpid()) + " " + state + " " + String (Time::currentTimeMillis()) + "\n").toStdString();
    if (::ftruncate (lockFd, 0) != 0 || ::pwrite (lockFd, text.data(), text.size(), 0) != (ssize_t) text.size())
        kx::notice ("cannot write " + getLockFile().getFullPathName() + ": " + lastError());
}

StringArray KastolSingleInstance::lockStateFields() const
{
    auto fields = StringArray::fromTokens (getLockFile().loadFileAsString(), " \n", "");
    fields.removeEmptyStrings();
    return fields;
}

std::optional<Time> KastolSingleInstance::runningCopyStarting() const
{
    const auto fields = lockStateFields();
    if (fields.size() == 3 && fields[1] == "starting")
        return Time (fields[2].getLargeIntValue());
    return std::nullopt;
}

bool KastolSingleInstance::isRunningCopyEnding() const
{
    const auto fields = lockStateFields();
    return fields.size() == 3 && fields[1] == "ending";
}

bool KastolSingleInstance::acquireOnceEnded()
{
    const auto deadline = Time::getMillisecondCounter() + (uint32) endWaitMs;
    // A lock file being rewritten reads empty for a moment: only a state that is
    // neither empty nor "ending" means another copy holds the lock now.
    int otherStateReadings = 0;
    for (;;)
    {
        if (acquire())
            return true;
        if (lockProblem.isNotEmpty())
            return false;

        const auto fields = lockStateFields();
        otherStateReadings = fields.size() == 3 && fields[1] != "ending" ? otherStateReadings + 1 : 0;
        if (otherStateReadings >= 3 || (int) (Time::getMillisecondCounter() - deadline) >= 0)
            return false;

        Thread::sleep (answerPollMs);
    }
}

bool KastolSingleInstance::listen()
{
    const auto pipe = getRequestPipe();
    const auto path = pipe.getFullPathName();

    // Whatever stands at the pipe's name (a file, a broken link) is replaced.
    struct stat info {};
    if (::lstat (path.toRawUTF8(), &info) == 0 && ! S_ISFIFO (info.st_mode))
        ::unlink (path.toRawUTF8());

    if (::mkfifo (path.toRawUTF8(), 0600) != 0 && errno != EEXIST)
    {
        kx::notice ("cannot make " + path + ": " + lastError() + "; a second start cannot bring this window to the front");
        return false;
    }

    readFd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    // A writer of its own keeps the pipe from reading as ended between requests.
    keepOpenFd = readFd >= 0 ? ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW) : -1;

    if (readFd < 0 || keepOpenFd < 0)
    {
        kx::notice ("cannot open " + path + ": " + lastError() + "; a second start cannot bring this window to the front");
        closeIfOpen (readFd);
        closeIfOpen (keepOpenFd);
        return false;
    }

    startTimer (pollIntervalMs);
    return true;
}

void KastolSingleInstance::readRequests()
{
    if (readFd < 0)
        return;

    char buffer[4096];
    for (;;)
    {
        const auto n = ::read (readFd, buffer, sizeof (buffer));
        if (n <= 0)
            break;
        if (pending.getNumBytesAsUTF8() < (size_t) maxPendingBytes)
            pending += String::fromUTF8 (buffer, (int) n);
    }

    for (int end = pending.indexOfChar ('\n'); end >= 0; end = pending.indexOfChar ('\n'))
    {
        const auto line = pending.substring (0, end);
        pending = pending.substring (end + 1);
        if (onSecondStart != nullptr)
            onSecondStart (line);
    }

    if (pending.getNumBytesAsUTF8() >= (size_t) maxPendingBytes)
        pending.clear();
}

KastolSingleInstance::Answer KastolSingleInstance::askRunningCopyToShow (const String& commandLine)
{
    const auto path = getRequestPipe().getFullPathName();

    // Never blocks: without a reader the open fails, and the running copy may
    // just not listen yet.
    int fd = -1;
    for (int attempt = 0; attempt < connectAttempts && fd < 0; ++attempt)
    {
        fd = ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            Thread::sleep (connectRetryMs);
    }

    if (fd < 0)
        return Answer::notReached;

    // One line, written at once (shorter than the pipe's atomic size).
    const auto request = (commandLine.removeCharacters ("\r\n").substring (0, 1000) + "\n").toStdString();
    const auto written = ::write (fd, request.data(), request.size());

    if (written != (ssize_t) request.size())
    {
        // A pipe full of requests nobody took: the running copy does not read.
        const auto answer = written < 0 && errno == EAGAIN ? Answer::notAnswering : Answer::notReached;
        ::close (fd);
        return answer;
    }

    // The running copy reads its requests on its message thread: as long as
    // the request lies unread in the pipe, it has not been answered.
    auto deadline = Time::getMillisecondCounter() + (uint32) answerWaitMs;
    auto answer = Answer::notAnswering;

    for (;;)
    {
        int unread = 0;
        if (::ioctl (fd, FIONREAD, &unread) != 0 || unread <= 0)
        {
            answer = Answer::shown;
            break;
        }

        // A copy that has begun to end reads no more requests: it is waited for instead.
        if (isRunningCopyEnding())
        {
            answer = Answer::ending;
            break;
        }

        const auto now = Time::getMillisecondCounter();

        // A copy that is still building its window reads nothing until it is up.
        if (const auto started = runningCopyStarting())
        {
            const auto left = started->toMilliseconds() + startWaitMs - Time::currentTimeMillis();
            if (left > 0 && (int) (now + (uint32) left - deadline) > 0)
                deadline = now + (uint32) left;
        }

        if ((int) (now - deadline) >= 0)
            break;

        Thread::sleep (answerPollMs);
    }

    ::close (fd);
    return answer;
}

} // namespace juce
