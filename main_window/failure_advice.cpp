/*
 * Turns the errno value of a failed open or save into one sentence of advice; the tests run in
 * order and the first match wins.
 */
#include "failure_advice.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <initializer_list>

using namespace Qt::Literals::StringLiterals;

namespace {

bool causedBy(const richtext::IoError& error, std::initializer_list<int> errors) {
    return std::ranges::find(errors, error.code) != errors.end();
}

} // namespace

QString failureAdvice(FileAction action, const richtext::IoError& error) {
    // The path is in the file system's own encoding, so decodeName() is needed to look the file up
    // again.
    const QFileInfo file(QFile::decodeName(QByteArray::fromStdString(error.path)));
    const bool open = action == FileAction::Open;
    if (causedBy(error, {EACCES, EPERM})) {
        if (open)
            return u"Ask the file's owner for permission to read it."_s;
        // EACCES on a save may concern the file or its folder: an existing, unwritable file is
        // blamed first, otherwise the folder.
        if (file.exists() && !file.isWritable())
            return u"The file is read-only: use Save As to save a copy under another name."_s;
        return u"You may not write in this folder: use Save As to save in another one, such as "
               u"your home folder."_s;
    }
    if (causedBy(error, {ENOSPC, EDQUOT}))
        return u"The disk is full: free some space, or use Save As to save on another disk."_s;
    if (causedBy(error, {ENAMETOOLONG}))
        return open ? u"Choose a file with a shorter name or path."_s
                    : u"Use Save As to give the file a shorter name."_s;
    // isDir() catches a folder whose failure came with another code, except those that returned
    // above, such as EACCES.
    if (causedBy(error, {EISDIR}) || file.isDir())
        return open ? u"This is a folder: choose a file inside it."_s
                    : u"A folder has this name: use Save As to choose another name."_s;
    if (causedBy(error, {EROFS}))
        return open ? QString()
                    : u"This disk can only be read: use Save As to save on another disk."_s;
    return {};
}
