#pragma once

#include <functional>
#include <string>
#include <vector>

// This test program's own fsync, rename, renameat2, link and unlink: each
// does what the C library's does, and while a spy is alive it also notes the
// call and can run a step of the test's just before a file is moved to its
// name, as another program could. The code under test is linked into the
// program, so its calls come here first.
namespace qh::test
{

class FileCallSpy
{
public:
    // Each event as "sync <path>", "move <to>" or "unlink <path>", in order.
    FileCallSpy();
    ~FileCallSpy();
    FileCallSpy (const FileCallSpy&) = delete;
    FileCallSpy& operator= (const FileCallSpy&) = delete;

    std::vector<std::string> events() const;

    // Runs once for each move (rename, renameat2 or link) to a path, before
    // the move is made.
    std::function<void (const std::string& to)> beforeMove;

    // renameat2 answers EINVAL, as on a file system without RENAME_NOREPLACE.
    bool renameWithoutReplacingUnsupported = false;

    // Where in events() the first event equal to text after position from
    // stands; -1 for none.
    int indexOf (const std::string& text, int from = -1) const;
};

} // namespace qh::test
