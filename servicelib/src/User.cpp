// The signed-in user. Read and written on the UI thread; a lock keeps a read from a
// worker (none today) consistent.
#include <mutex>

#include "sondrel/Sondrel.h"

namespace {
struct UserData {
    std::mutex lock;
    std::wstring unionid, nickname, headImgurl;
};
// Created on first use and never freed, so a late read during process exit still finds the lock
// and the strings.
UserData& Data() {
    static auto* d = new UserData();
    return *d;
}
}  // namespace

User::User() = default;

User* User::GetInstance() {
    static User* instance = new User();
    return instance;
}

std::wstring User::Unionid() const {
    // The returned copy is made before the guard releases the lock, so the caller never holds a
    // reference into the shared data.
    std::lock_guard<std::mutex> g(Data().lock);
    return Data().unionid;
}

std::wstring User::Nickname() const {
    std::lock_guard<std::mutex> g(Data().lock);
    return Data().nickname;
}

std::wstring User::HeadImgurl() const {
    std::lock_guard<std::mutex> g(Data().lock);
    return Data().headImgurl;
}

void User::RecordUser(const std::wstring& nickname, const std::wstring& unionid,
                      const std::wstring& headImgurl) {
    // One lock covers all three fields. The getters lock one by one, so two getter calls in a row
    // may see different users.
    std::lock_guard<std::mutex> g(Data().lock);
    Data().nickname = nickname;
    Data().unionid = unionid;
    Data().headImgurl = headImgurl;
}

void User::ClearUser() {
    std::lock_guard<std::mutex> g(Data().lock);
    Data().nickname.clear();
    Data().unionid.clear();
    Data().headImgurl.clear();
}
