// BussinessMethod: the call handed to the host's business service; no host or an exception from it
// becomes an error text in the user's words and -1.
#include "zn/Business.h"

#include <exception>

#include "zn/HostServices.h"

int BussinessMethod(const std::string& method, const std::string& paramXml, Variant& result,
                    std::string& errorText) {
    result = Variant();
    errorText.clear();
    IHostServices* host = HostServices();
    if (!host) {
        errorText = "业务调用失败：主程序没有提供业务服务（" + method + "）";
        return -1;
    }
    TBusinessReply reply;
    try {
        reply = host->CallBusiness(method, paramXml);
    } catch (const std::exception& e) {
        errorText = "业务调用失败（" + method + "）：" + e.what();
        return -1;
    } catch (...) {
        errorText = "业务调用失败（" + method + "）：未知错误";
        return -1;
    }
    if (reply.Status < 0) {
        errorText = reply.ErrorText;
        return reply.Status;
    }
    result = Variant(std::move(reply.ResultXml)); // the answer of a long list is large: moved, not copied
    return reply.Status;
}
