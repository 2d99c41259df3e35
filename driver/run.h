// What a run holds open, and the one owner that releases it in order:
// the connection and the socket library, then the COM port, then the
// link library.  A password typed at the console is kept here, in memory
// only, and wiped at the end.
#ifndef DRIVER_RUN_H_
#define DRIVER_RUN_H_

#include "driver/gamerecord.h"
#include "driver/session.h"
#include "link/linklibrary.h"
#include "server/connection.h"

class Run {
 public:
  Run();
  // Releases whatever is still held, as release(kReleaseAll) does.
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Starts the socket library ("WSAStartup error" when it cannot).
  bool startsockets();
  // Releases as the end of the run asks: everything in order, the
  // program's side only, or nothing (the process's end takes it).
  void release(Release how);

  LinkLibrary link;
  bool comopen = false;
  Connection connection;
  GameRecord record;
  char password[256] = "";

 private:
  bool sockets_ = false;
  bool left_ = false;  // released, or left to the process's end
};

#endif  // DRIVER_RUN_H_
