#ifndef LUMO_APPLICATION_H
#define LUMO_APPLICATION_H

// BApplication: the application's looper, run in the thread that calls
// Run() (usually main). One application exists at a time; several may be
// made and destroyed one after another (be_app is reset on destruction).
//
// Run(): when the command line has arguments after the program's path,
// ArgvReceived(argc, argv) comes first, before any queued message; then
// ReadyToRun(); then the queued messages. Run() returns after Quit().
//
// B_QUIT_REQUESTED reaches QuitRequested(), which by default asks every
// window in turn (locked: its QuitRequested(), then its Quit()); when all
// agreed the application quits, and Run() returns once the windows are
// gone.
//
// A window's destructor must not call RemoveWindow() through be_app once
// the application has gone (be_app is then nullptr).
//
// The command line comes from /proc/self/cmdline unless SetCommandLine()
// was called before; what SetCommandLine() set holds for every application
// made afterwards.
//
// The threading rules of the kits are written in kits/THREADS.md.

#include <Looper.h>
#include <Messenger.h>

#include <mutex>
#include <string>
#include <vector>

class BResources;
class BWindow;

class BApplication : public BLooper {
public:
	explicit BApplication(const char* signature);
	BApplication(const char* signature, status_t* error);
	virtual ~BApplication();

	status_t InitCheck() const { return fInitStatus; }
	const char* Signature() const { return fSignature.c_str(); }

	virtual thread_id Run() override;
	virtual void Quit() override;
	virtual bool QuitRequested() override;
	virtual void DispatchMessage(BMessage* message, BHandler* handler) override;
	virtual void MessageReceived(BMessage* message) override;

	virtual void ArgvReceived(int32 argc, char** argv);
	virtual void ReadyToRun();
	virtual void RefsReceived(BMessage* message);
	virtual void AboutRequested();
	virtual void AppActivated(bool active);
	virtual void Pulse();

	// Windows, in the order they were made. Called by BWindow's constructor
	// and destructor, from any thread.
	void AddWindow(BWindow* window, BLooper* looper);
	void RemoveWindow(BWindow* window);
	int32 CountWindows() const;
	BWindow* WindowAt(int32 index) const;

	static void SetCommandLine(int argc, char** argv);

	// The resources the running executable carries (see Resources.h), or
	// null when it carries none. Made on first use; owned by the kits and
	// valid for the life of the process.
	static BResources* AppResources();

private:
	struct WindowEntry {
		BWindow* window;
		BLooper* looper;
	};

	void _Init(const char* signature, status_t* error);
	bool _HasWindow(BWindow* window) const;
	// Quits every window, asking each first when `ask`; false when one
	// refused.
	bool _QuitWindows(bool ask);

	std::string fSignature;
	status_t fInitStatus = B_OK;
	mutable std::mutex fWindowsLock;
	std::vector<WindowEntry> fWindows;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;

#endif
