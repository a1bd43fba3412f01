// What a user can do about a file that could not be opened or saved.
#pragma once

#include "io_error.h"

#include <QString>

enum class FileAction { Open, Save };

// One short sentence for the common causes (no permission, no room, a name too long, a folder, a
// disk that can only be read); "" for a cause with nothing to suggest.
QString failureAdvice(FileAction action, const richtext::IoError& error);
