#pragma once
// A video's details answer shaped like the service's, with a parts list as long as the bench wants it.
#include <cstddef>
#include <string>

namespace velmora {

// The answer with "videos" set to videos; data.pages gets part i (from 1) while more(i, bytes so far) holds.
template <class More>
std::string details_answer(int videos, More more) {
    std::string text =
        R"({"code":0,"message":"0","ttl":1,"data":{"bvid":"BV1xx411c7mD","aid":170001,"videos":)" +
        std::to_string(videos) +
        R"(,"tid":17,"tname":"单机游戏","copyright":1,"pic":"https://img.example.com/archive/cover.jpg",)"
        R"("title":"【合集】一个很长的视频标题 Part \"1\" \/ 全集","pubdate":1600000000,"ctime":1600000000,)"
        R"("desc":"简介第一行\n简介第二行 \u0041\u4e2d\t链接: https:\/\/www.example.com\/","duration":123456,)"
        R"("owner":{"mid":42,"name":"某个UP主","face":"https://img.example.com/face/abc.jpg"},)"
        R"("stat":{"aid":170001,"view":1234567,"danmaku":23456,"reply":3456,"favorite":4567,"coin":5678,)"
        R"("share":678,"now_rank":0,"his_rank":0,"like":78901,"dislike":0},)"
        R"("dimension":{"width":1920,"height":1080,"rotate":0},"pages":[)";
    for (int i = 1; more(i, text.size()); ++i) {
        if (i > 1) text += ',';
        text += R"({"cid":)" + std::to_string(200000000 + i * 7) + R"(,"page":)" + std::to_string(i) +
                R"(,"from":"vupload","part":"第)" + std::to_string(i) + R"(集 标题与说明 episode )" +
                std::to_string(i) + R"(","duration":)" + std::to_string(600 + i % 900) +
                R"(,"vid":"","weblink":"","dimension":{"width":1920,"height":1080,"rotate":0},)"
                R"("first_frame":"https://img.example.com/frame/)" + std::to_string(i) +
                R"(.jpg","ratio":1.7777777777777777})";
    }
    text += R"(],"staff":[{"mid":42,"title":"UP主","name":"某个UP主","face":"https://img.example.com/f.jpg"}],)"
            R"("subtitle":{"allow_submit":false,"list":[]}}})";
    return text;
}

}  // namespace velmora
