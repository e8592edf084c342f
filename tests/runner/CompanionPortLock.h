// A live wallpaper talks to its companion on one fixed port of the machine.
// Every test that starts a game with -wallpaper holds this lock for its run,
// so a game never reaches the companion another test is playing, here or in
// another checkout's suite running beside this one.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

class CompanionPortLock {
public:
    CompanionPortLock() : m_handle(open("/tmp/quarnel-companion-port.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666))
    {
        if (m_handle >= 0) flock(m_handle, LOCK_EX);
    }
    ~CompanionPortLock()
    {
        if (m_handle >= 0) close(m_handle);
    }
    CompanionPortLock(const CompanionPortLock&) = delete;
    CompanionPortLock& operator=(const CompanionPortLock&) = delete;

private:
    int m_handle;
};
