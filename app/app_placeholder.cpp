// Keeps mq_app non-empty until the window classes exist.
namespace mq::app {
int AppLibraryVersion() { return 1; }
}  // namespace mq::app
