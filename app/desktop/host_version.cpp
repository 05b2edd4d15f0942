// Version text of the host, shown by --version.
namespace host {
const char* versionText() { return "varnello " VARNELLO_VERSION; }
}  // namespace host
