#include "commit/FileJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "text/Errors.h"
#include "text/WriteAll.h"

namespace k32 {

namespace {

constexpr std::string_view kFirstLine = "kestrama32 journal 2";
// Written by earlier versions: files without device and inode, and no commit mark (a journal
// without facts was committed when written).
constexpr std::string_view kFirstLineBefore = "kestrama32 journal 1";
constexpr std::string_view kCommitMark = "commit\n";

// A value on one line without spaces: backslash, space and line ends escaped.
std::string Escaped(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case ' ':
                out += "\\s";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::optional<std::string> Unescaped(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size())
            return std::nullopt;
        switch (s[i]) {
            case '\\':
                out += '\\';
                break;
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const auto space = line.find(' ');
        words.push_back(line.substr(0, space));
        line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    }
    return words;
}

// True when `temporary` is a name that TemporaryNameBeside gives for `target`.
bool IsTemporaryOf(const std::string& temporary, const std::string& target) {
    const std::string model = TemporaryNameBeside(target);
    // Everything but the random part agrees: the folder, the prefix and the target's tag.
    const std::size_t random = model.size() - 16 - 4;
    return temporary.size() == model.size() &&
           temporary.compare(0, random, model, 0, random) == 0 && temporary.ends_with(".tmp") &&
           temporary.find_first_not_of("0123456789abcdef", random) == model.size() - 4;
}

std::optional<std::uint64_t> ToNumber(std::string_view s) {
    if (s.empty() || s.size() > 20 || s.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t n = 0;
    for (char c : s)
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    return n;
}

FileJournal Unreadable() {
    FileJournal j;
    j.readable = false;
    return j;
}

}  // namespace

std::string FileJournal::Fact(std::string_view key) const {
    for (const auto& [k, v] : facts)
        if (k == key)
            return v;
    return {};
}

std::string JournalPathOf(const std::string& basePath) {
    // Named by a hash of the base name, so that a long base name still leaves room for it.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(FileNameHash(basePath)));
    return FolderOf(CanonicalPath(basePath)) + ".kestrama32-" + hex + ".journal";
}

void WriteJournal(const std::string& path, const FileJournal& journal) {
    std::string text(kFirstLine);
    text += '\n';
    for (const auto& [key, value] : journal.facts)
        text += "fact " + Escaped(key) + ' ' + Escaped(value) + '\n';
    for (const FileJournal::File& f : journal.files)
        text += "file " + Escaped(f.temporary) + ' ' + Escaped(f.target) + ' ' +
                std::to_string(f.device) + ' ' + std::to_string(f.inode) + '\n';
    text += "end\n";
    if (journal.committed)
        text += kCommitMark;
    // Readable by its owner only: the facts may name a database.
    LockedTemporary t = CreateLockedTemporary(path, 0600);
    auto fail = [&](int err) {
        ::unlink(t.path.c_str());
        ThrowIoError(err, path);
    };
    if (const int err = WriteAll(t.fd.get(), text); err != 0)
        fail(err);
    if (::fsync(t.fd.get()) != 0)
        fail(errno);
    if (std::rename(t.path.c_str(), path.c_str()) != 0)
        fail(errno);
    if (const int err = SyncFolderOf(path); err != 0) {
        ::unlink(path.c_str());
        ThrowIoError(err, path);
    }
}

void MarkJournalCommitted(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        ThrowIoError(errno, path);
    if (const int err = WriteAll(fd.get(), kCommitMark); err != 0)
        ThrowIoError(err, path);
    if (::fsync(fd.get()) != 0)
        ThrowIoError(errno, path);
    if (const int err = fd.Reset(); err != 0)
        ThrowIoError(err, path);
}

std::optional<FileJournal> ReadJournal(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        struct stat st {};
        if (errno == ENOENT || ::lstat(path.c_str(), &st) != 0)
            return std::nullopt;
        return Unreadable();
    }
    // Only a journal of this user's own is followed: another user who can write the folder
    // cannot make this run rename files.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_size > (1 << 20))
        return Unreadable();
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::read(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Unreadable();
        done += static_cast<std::size_t>(n);
    }
    FileJournal journal;
    std::string_view rest = text;
    bool first = true, ended = false, before = false;
    while (!rest.empty() && !ended) {
        const auto end = rest.find('\n');
        if (end == std::string_view::npos)
            return Unreadable();
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const std::vector<std::string_view> words = Words(line);
        if (first) {
            before = line == kFirstLineBefore;
            if (line != kFirstLine && !before)
                return Unreadable();
            first = false;
        } else if (line == "end") {
            ended = true;
        } else if (words.size() == 3 && words[0] == "fact") {
            const auto a = Unescaped(words[1]), b = Unescaped(words[2]);
            if (!a || !b)
                return Unreadable();
            journal.facts.emplace_back(*a, *b);
        } else if (words[0] == "file" && words.size() == (before ? 3u : 5u)) {
            const auto a = Unescaped(words[1]), b = Unescaped(words[2]);
            if (!a || !b)
                return Unreadable();
            FileJournal::File f{*a, *b};
            if (!before) {
                const auto device = ToNumber(words[3]), inode = ToNumber(words[4]);
                if (!device || !inode)
                    return Unreadable();
                f.device = *device;
                f.inode = *inode;
            }
            journal.files.push_back(std::move(f));
        } else {
            return Unreadable();
        }
    }
    if (!ended)
        return Unreadable();
    // The mark, or a part of it that a crash cut (then the commit is not known to be made).
    if (rest == kCommitMark)
        journal.committed = true;
    else if (!kCommitMark.starts_with(rest))
        return Unreadable();
    if (before)
        journal.committed = journal.facts.empty();
    for (const FileJournal::File& f : journal.files)
        if ((!before && !f.target.starts_with('/')) || !IsTemporaryOf(f.temporary, f.target))
            return Unreadable();
    return journal;
}

int RemoveJournal(const std::string& path) {
    if (::unlink(path.c_str()) != 0)
        return errno == ENOENT ? 0 : errno;
    return SyncFolderOf(path);
}

int SyncFolderOf(const std::string& path) {
    const std::string folder = FolderOf(path);
    UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return errno;
    return ::fsync(fd.get()) == 0 ? 0 : errno;
}

std::string LockPathOf(const std::string& journalPath) {
    constexpr std::string_view suffix = ".journal";
    std::string path = journalPath;
    if (path.ends_with(suffix))
        path.resize(path.size() - suffix.size());
    return path + ".lock";
}

CommitLock::CommitLock(const std::string& journalPath, std::chrono::milliseconds wait)
    : path_(LockPathOf(journalPath)) {
    const auto foreign = [this] {
        throw CommitRefused(ErrorKind::InputOutput,
                            "the lock file is not a file of this user's; remove it to go on",
                            path_);
    };
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Checked before the open as well: in a folder that others can write, opening another
        // user's file may itself be refused, which would say less.
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()))
            foreign();
        fd_ = UniqueFd(
            ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        if (!fd_)
            ThrowIoError(errno, path_, true);
        if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            foreign();
        while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                ThrowIoError(errno, path_);
            if (std::chrono::steady_clock::now() >= until) {
                char holder[32] = {};
                const ssize_t n = ::pread(fd_.get(), holder, sizeof holder - 1, 0);
                std::string by = "another run";
                if (n > 0)
                    by += " (process " + std::string(holder, std::strlen(holder)) + ")";
                throw CommitRefused(ErrorKind::InputOutput,
                                    "the reports are locked by " + by + " for more than " +
                                        std::to_string((wait.count() + 999) / 1000) + " seconds",
                                    path_);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The holder before removes the file as it lets go: a lock on a file that no longer
        // has the name is no lock, and the name is opened again.
        struct stat named {};
        if (::lstat(path_.c_str(), &named) == 0 && named.st_dev == st.st_dev &&
            named.st_ino == st.st_ino)
            break;
        fd_.Reset();
    }
    // Who holds it, for the message of a run that waits in vain.
    const std::string pid = std::to_string(::getpid());
    if (::ftruncate(fd_.get(), 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd_.get(), pid.data(), pid.size(), 0);
    }
}

CommitLock::~CommitLock() {
    // Removed while still held, so that the folder keeps no file of a run that is over.
    if (fd_)
        ::unlink(path_.c_str());
}

}  // namespace k32
