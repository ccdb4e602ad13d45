#pragma once

namespace editorshots
{
/** Registers simple stand-in pictures, at their real sizes, for every picture the
    views use; registered below the program's own resources, so real art wins. */
void registerPlaceholderArt();
} // namespace editorshots
