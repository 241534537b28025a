// The drawing-file store of the signed-in user. Least form: after each sign-in it forgets the
// previous user's index and reads the new user's drawing index, "<user folder>/drawtool/
// key_draw_index.idx" ({"index":[{"goods":code,"updatetime":"%Y%m%d%H%M%S"}]}); a missing or
// unreadable file is an empty index, which the first saved drawing will create. The drawings
// themselves, their files and the managers' notification come with the drawing tools.
//
// Threads: user-interface thread. One store per process, made before start-up code runs.
#pragma once

#include <map>
#include <string>

class CDrawToolData {
 public:
  static CDrawToolData* GetInstance();
  static CDrawToolData* Instance() { return GetInstance(); }

  // userFolder is the signed-in user's data folder (with or without a final separator).
  void LoadIndex(const std::string& userFolder);
  // Instrument code -> time of its last save, ordered by code.
  const std::map<std::string, std::string>& GetIndex() const { return index_; }
  const std::string& GetFolder() const { return folder_; }

 private:
  std::map<std::string, std::string> index_;
  std::string folder_;
};
