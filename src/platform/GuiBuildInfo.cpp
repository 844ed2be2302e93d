// Keeps the windows library non-empty while a build has no windows in it yet.
namespace platform {
int guiLibraryAnchor = 0;
} // namespace platform
