#pragma once
// The portrait files of the people of the library: the details lookup saves them, the media-server upload
// reads them. One rule names them, so the two always meet at the same file.
#include <string>

namespace velmora {

// The home folder's 头像/ (no final "/").
std::string portrait_folder();

// The portrait file of a person: 头像/ + the name cleaned as a file name + ".jpg". The cleaning takes out
// "/",
// "." and the other characters a file name cannot hold, so no name reaches outside 头像/. Empty when the name
// cleans to nothing.
std::string portrait_file(const std::string& name);

}  // namespace velmora
