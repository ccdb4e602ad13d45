// Anchor translation unit of the framework library.
namespace kxdsp
{
const char* frameworkName() noexcept { return "kxdsp"; }
}
