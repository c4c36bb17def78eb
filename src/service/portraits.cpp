/*
 * Builds the portrait folder and file paths from the home folder, cleaning the person's name
 * before it becomes a file name.
 */
#include "service/portraits.h"

#include "foundation/home_folder.h"
#include "foundation/text.h"

namespace velmora {

std::string portrait_folder() {
    return home_folder() + "/头像";
}

std::string portrait_file(const std::string& name) {
    const std::string file_name = sanitize_name(name, 0);
    if (file_name.empty()) return {};
    return portrait_folder() + "/" + file_name + ".jpg";
}

}  // namespace velmora
