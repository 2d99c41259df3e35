// A Go engine spoken to with GTP over pipes, started as a child process
// (GNU Go: "gnugo --mode gtp --level N").
#ifndef LOCALSERVER_GTPENGINE_H_
#define LOCALSERVER_GTPENGINE_H_

#include <string>
#include <sys/types.h>
#include <vector>

namespace localserver {

// What the engine seat needs from an engine; tests put a script in its place.
class Engine {
 public:
  virtual ~Engine() = default;
  // Sends one GTP command and stores the answer without its "= " or "? ".
  // False if the engine refused the command or is gone.
  virtual bool Command(const std::string& command, std::string* answer) = 0;
};

class GtpEngine : public Engine {
 public:
  GtpEngine() = default;
  ~GtpEngine() override;
  GtpEngine(const GtpEngine&) = delete;
  GtpEngine& operator=(const GtpEngine&) = delete;

  // Starts `argv[0]` (looked up in PATH, then in /usr/games) with the rest
  // as its arguments.
  bool Start(const std::vector<std::string>& argv, std::string* error);

  bool Command(const std::string& command, std::string* answer) override;

 private:
  pid_t pid_ = -1;
  int to_engine_ = -1;
  int from_engine_ = -1;
  std::string pending_;  // engine output not yet consumed
};

}  // namespace localserver

#endif  // LOCALSERVER_GTPENGINE_H_
