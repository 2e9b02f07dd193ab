<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>ConnectionState</name>
    <message>
        <source>未启动服务</source>
        <translation>Not started</translation>
    </message>
    <message>
        <source>服务已断开</source>
        <translation>Service disconnected</translation>
    </message>
    <message>
        <source>通道不可用，已断开</source>
        <translation>Tunnel unusable, disconnected</translation>
    </message>
    <message>
        <source>账号已过期</source>
        <translation>Account expired</translation>
    </message>
    <message>
        <source>已被管理员强制断开</source>
        <translation>Disconnected by the administrator</translation>
    </message>
    <message>
        <source>服务器无响应，正在自动重连</source>
        <translation>Server not responding, reconnecting</translation>
    </message>
    <message>
        <source>服务意外退出，正在自动重连</source>
        <translation>Service quit unexpectedly, reconnecting</translation>
    </message>
    <message>
        <source>服务多次意外退出，稍后自动重连</source>
        <translation>Service keeps quitting, reconnecting later</translation>
    </message>
    <message>
        <source>网络已断开，网络恢复后自动重连</source>
        <translation>Network lost, reconnecting when it returns</translation>
    </message>
    <message>
        <source>系统已唤醒，正在恢复连接</source>
        <translation>System woke up, restoring the connection</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>正在重新连接…</source>
        <translation>Reconnecting…</translation>
    </message>
    <message>
        <source>安全通道已恢复</source>
        <translation>Secure tunnel restored</translation>
    </message>
    <message>
        <source>安全通道已建立</source>
        <translation>Secure tunnel established</translation>
    </message>
    <message>
        <source>安全通道未建立</source>
        <translation>Secure tunnel not established</translation>
    </message>
    <message>
        <source>安全通道已停止</source>
        <translation>Secure tunnel stopped</translation>
    </message>
    <message>
        <source>连接中断：%1</source>
        <translation>Connection lost: %1</translation>
    </message>
    <message>
        <source>连接中断，正在重新连接</source>
        <translation>Connection lost, reconnecting</translation>
    </message>
</context>
<context>
    <name>ExportFailureBox</name>
    <message>
        <source>导出日志失败</source>
        <translation>Log export failed</translation>
    </message>
    <message>
        <source>导出日志失败：%1</source>
        <translation>Log export failed: %1</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>账户信息</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>账户</source>
        <translation>User</translation>
    </message>
    <message>
        <source>服务方案</source>
        <translation>Plan</translation>
    </message>
    <message>
        <source>到期日期</source>
        <translation>Expires</translation>
    </message>
    <message>
        <source>网络活动</source>
        <translation>Network activity</translation>
    </message>
    <message>
        <source>接收流量</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>发送流量</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>网络延迟</source>
        <translation>Latency</translation>
    </message>
</context>
<context>
    <name>HomePageTexts</name>
    <message>
        <source>正在获取出口位置</source>
        <translation>Locating exit…</translation>
    </message>
    <message>
        <source>出口位置未知</source>
        <translation>Exit location unknown</translation>
    </message>
    <message>
        <source>操作中...</source>
        <translation>Working...</translation>
    </message>
    <message>
        <source>停止服务</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>启动服务</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>累计：下载 %1 / 上传 %2</source>
        <translation>Total: down %1 / up %2</translation>
    </message>
    <message>
        <source>有效</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>过期</source>
        <translation>Expired</translation>
    </message>
</context>
<context>
    <name>LanguageToggleButton</name>
    <message>
        <source>切换界面语言</source>
        <translation>Switch the interface language</translation>
    </message>
    <message>
        <source>切换界面语言：%1</source>
        <translation>Switch language: %1</translation>
    </message>
</context>
<context>
    <name>LogEntryDetail</name>
    <message>
        <source>日志详情</source>
        <translation>Log entry details</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>LogExportButton</name>
    <message>
        <source>导出日志</source>
        <translation>Export log</translation>
    </message>
</context>
<context>
    <name>LogFileExport</name>
    <message>
        <source>没有写入权限</source>
        <translation>No permission to write</translation>
    </message>
    <message>
        <source>磁盘是只读的</source>
        <translation>The disk is read-only</translation>
    </message>
    <message>
        <source>磁盘已满</source>
        <translation>The disk is full</translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation>The folder does not exist</translation>
    </message>
    <message>
        <source>所选位置是一个文件夹</source>
        <translation>The chosen location is a folder</translation>
    </message>
    <message>
        <source>所选位置不是普通文件</source>
        <translation>The chosen location is not a regular file</translation>
    </message>
    <message>
        <source>所选位置是一个符号链接，为安全起见不会写入</source>
        <translation>The chosen location is a symbolic link, which is not written to for safety</translation>
    </message>
    <message>
        <source>文件名过长</source>
        <translation>The file name is too long</translation>
    </message>
    <message>
        <source>无法写入文件</source>
        <translation>The file cannot be written</translation>
    </message>
</context>
<context>
    <name>LogFilter</name>
    <message>
        <source>日志级别</source>
        <translation>Log level</translation>
    </message>
</context>
<context>
    <name>LogLevel</name>
    <message>
        <source>信息</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>调试</source>
        <translation>Debug</translation>
    </message>
    <message>
        <source>全部日志</source>
        <translation>All logs</translation>
    </message>
</context>
<context>
    <name>LogPage</name>
    <message>
        <source>服务日志</source>
        <translation>Service log</translation>
    </message>
    <message>
        <source>查看系统运行和网络服务日志</source>
        <translation>System and network service events</translation>
    </message>
    <message>
        <source>日志列表</source>
        <translation>Log entries</translation>
    </message>
    <message>
        <source>清空日志</source>
        <translation>Clear log</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>级别</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>暂无日志</source>
        <translation>No log entries</translation>
    </message>
    <message>
        <source>上一页</source>
        <translation>Previous page</translation>
    </message>
    <message>
        <source>下一页</source>
        <translation>Next page</translation>
    </message>
</context>
<context>
    <name>LoginErrorText</name>
    <message>
        <source>用户名或密码错误</source>
        <translation>Wrong user name or password</translation>
    </message>
    <message>
        <source>无法连接服务器，请检查网络</source>
        <translation>Cannot reach the server, check the network</translation>
    </message>
    <message>
        <source>登录失败，请稍后重试</source>
        <translation>Sign-in failed, try again later</translation>
    </message>
</context>
<context>
    <name>LoginScreen</name>
    <message>
        <source>未登录</source>
        <translation>Not signed in</translation>
    </message>
    <message>
        <source>身份验证未完成，请登录后使用服务</source>
        <translation>Sign in to use the service</translation>
    </message>
    <message>
        <source>账号</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>请输入您的账号</source>
        <translation>Enter your account</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>请输入密码</source>
        <translation>Enter your password</translation>
    </message>
    <message>
        <source>记住密码</source>
        <translation>Remember password</translation>
    </message>
</context>
<context>
    <name>NumberPageButton</name>
    <message>
        <source>第 %1 页</source>
        <translation>Page %1</translation>
    </message>
</context>
<context>
    <name>RevealingFlickable</name>
    <message>
        <source>页面滚动条</source>
        <translation>Page scroll bar</translation>
    </message>
</context>
<context>
    <name>SecurityPage</name>
    <message>
        <source>安全中心</source>
        <translation>Security</translation>
    </message>
    <message>
        <source>全面保护您的数字连接安全</source>
        <translation>Full protection for your connection</translation>
    </message>
    <message>
        <source>安全声明</source>
        <translation>Security statement</translation>
    </message>
</context>
<context>
    <name>SecurityRows</name>
    <message>
        <source>已启用</source>
        <translation>On</translation>
    </message>
    <message>
        <source>待启用</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>连接加密</source>
        <translation>Encryption</translation>
    </message>
    <message>
        <source>采用 VLESS + REALITY 安全协议，保障所有数据传输安全。</source>
        <translation>VLESS + REALITY protects everything you send and receive.</translation>
    </message>
    <message>
        <source>连接后采用 VLESS + REALITY 安全协议，保障所有数据传输安全。</source>
        <translation>Once connected, VLESS + REALITY protects everything you send and receive.</translation>
    </message>
    <message>
        <source>DNS 保护</source>
        <translation>DNS protection</translation>
    </message>
    <message>
        <source>安全 DNS 路由已启用，防止 DNS 劫持，保护您的隐私安全。</source>
        <translation>Secure DNS routing is on, guarding against DNS hijacking and protecting your privacy.</translation>
    </message>
    <message>
        <source>连接后启用安全 DNS 路由，防止 DNS 劫持，保护您的隐私安全。</source>
        <translation>Once connected, secure DNS routing guards against DNS hijacking and protects your privacy.</translation>
    </message>
    <message>
        <source>流量保护</source>
        <translation>Traffic protection</translation>
    </message>
    <message>
        <source>所有流量经过安全通道传输，防止数据泄露与监听。</source>
        <translation>All traffic goes through the secure tunnel, safe from leaks and eavesdropping.</translation>
    </message>
    <message>
        <source>连接后所有流量经过安全通道传输，防止数据泄露与监听。</source>
        <translation>Once connected, all traffic goes through the secure tunnel, safe from leaks and eavesdropping.</translation>
    </message>
    <message>
        <source>设备状态</source>
        <translation>Device status</translation>
    </message>
    <message>
        <source>未检测到风险，您的设备当前状态良好。</source>
        <translation>No risks found; your device is in good shape.</translation>
    </message>
    <message>
        <source>服务未启动，连接后将进行通道状态检查。</source>
        <translation>Not started; the tunnel is checked once you connect.</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>Good</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>您的连接由 Vantrel 安全服务保护。</source>
        <translation>Your connection is protected by Vantrel.</translation>
    </message>
    <message>
        <source>连接后，您的连接由 Vantrel 安全服务保护。</source>
        <translation>Once connected, your connection is protected by Vantrel.</translation>
    </message>
    <message>
        <source>我们采用多重安全机制，持续为您提供稳定可靠的安全连接体验。</source>
        <translation>Several layers of security keep your connection steady and safe.</translation>
    </message>
</context>
<context>
    <name>Sidebar</name>
    <message>
        <source>导航</source>
        <translation>Navigation</translation>
    </message>
</context>
<context>
    <name>TrayMenu</name>
    <message>
        <source>显示窗口</source>
        <translation>Show window</translation>
    </message>
    <message>
        <source>连接 VPN</source>
        <translation>Connect VPN</translation>
    </message>
    <message>
        <source>断开连接</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>开机自动启动</source>
        <translation>Start at sign-in</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>无法设置开机自动启动</source>
        <translation>Could not turn on start at sign-in</translation>
    </message>
    <message>
        <source>无法取消开机自动启动</source>
        <translation>Could not turn off start at sign-in</translation>
    </message>
    <message>
        <source>Vantrel VPN — 已连接</source>
        <translation>Vantrel VPN — Connected</translation>
    </message>
    <message>
        <source>Vantrel VPN — 正在重新连接…</source>
        <translation>Vantrel VPN — Reconnecting…</translation>
    </message>
    <message>
        <source>Vantrel VPN — 未启动服务</source>
        <translation>Vantrel VPN — Not started</translation>
    </message>
</context>
<context>
    <name>UserMessages</name>
    <message>
        <source>网络连接失败，请检查网络后重试</source>
        <translation>Network error, check the network and try again</translation>
    </message>
    <message>
        <source>获取配置失败，请联系管理员</source>
        <translation>Could not get the configuration, contact the administrator</translation>
    </message>
    <message>
        <source>操作失败，请稍后重试</source>
        <translation>The operation failed, try again later</translation>
    </message>
    <message>
        <source>VPN 连接未建立</source>
        <translation>VPN connection not established</translation>
    </message>
    <message>
        <source>VPN 连接未建立：%1</source>
        <translation>VPN connection not established: %1</translation>
    </message>
</context>
<context>
    <name>VpnService</name>
    <message>
        <source>服务连接失败: %1</source>
        <translation>Service connect failed: %1</translation>
    </message>
    <message>
        <source>服务断开失败: %1</source>
        <translation>Service disconnect failed: %1</translation>
    </message>
</context>
<context>
    <name>vantrel::app::ApiService</name>
    <message>
        <source>登录失败</source>
        <translation>Sign-in failed</translation>
    </message>
    <message>
        <source>获取状态失败</source>
        <translation>Could not get the account status</translation>
    </message>
    <message>
        <source>获取配置失败</source>
        <translation>Could not get the configuration</translation>
    </message>
    <message>
        <source>设备会话注册失败</source>
        <translation>Device session registration failed</translation>
    </message>
    <message>
        <source>设备会话心跳失败</source>
        <translation>Device session heartbeat failed</translation>
    </message>
</context>
<context>
    <name>vantrel::app::ClientController</name>
    <message>
        <source>客户端已登录</source>
        <translation>Client signed in</translation>
    </message>
</context>
<context>
    <name>vantrel::app::ConnectionController</name>
    <message>
        <source>获取连接配置失败，请联系管理员</source>
        <translation>Could not get the connection configuration, contact the administrator</translation>
    </message>
    <message>
        <source>正在重新连接（第 %1 次）</source>
        <translation>Reconnecting (attempt %1)</translation>
    </message>
    <message>
        <source>安全通道已自动恢复</source>
        <translation>Secure tunnel restored automatically</translation>
    </message>
</context>
<context>
    <name>vantrel::app::ConnectionFigures</name>
    <message>
        <source>检测到网络延迟波动</source>
        <translation>Network latency is fluctuating</translation>
    </message>
</context>
<context>
    <name>vantrel::app::DeviceSession</name>
    <message>
        <source>设备会话注册失败</source>
        <translation>Device session registration failed</translation>
    </message>
    <message>
        <source>账号服务已不认识本次登录，已重新登录</source>
        <translation>The account service had forgotten this sign-in; signed in again</translation>
    </message>
    <message>
        <source>账号服务已不认识本次登录，重新登录失败</source>
        <translation>The account service had forgotten this sign-in; signing in again failed</translation>
    </message>
    <message>
        <source>设备会话关闭失败</source>
        <translation>Device session could not be closed</translation>
    </message>
</context>
<context>
    <name>vantrel::app::FrameTexts</name>
    <message>
        <source>首页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>日志</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>安全</source>
        <translation>Security</translation>
    </message>
    <message>
        <source>版本： %1</source>
        <translation>Version: %1</translation>
    </message>
    <message>
        <source>© 2026 Vantrel. 保留所有权利。</source>
        <translation>© 2026 Vantrel. All rights reserved.</translation>
    </message>
    <message>
        <source>技术支持：%1</source>
        <translation>Support: %1</translation>
    </message>
</context>
<context>
    <name>vantrel::app::LogExporter</name>
    <message>
        <source>导出日志</source>
        <translation>Export log</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>无法打开保存对话框</source>
        <translation>The save dialog could not be opened</translation>
    </message>
    <message>
        <source>日志已导出</source>
        <translation>Log exported</translation>
    </message>
</context>
<context>
    <name>vantrel::app::LogPagePresenter</name>
    <message numerus="yes">
        <source>共 %n 条</source>
        <translation>
            <numerusform>%n entry</numerusform>
            <numerusform>%n entries</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>vantrel::app::LoginScreenState</name>
    <message>
        <source>隐藏密码</source>
        <translation>Hide password</translation>
    </message>
    <message>
        <source>显示密码</source>
        <translation>Show password</translation>
    </message>
    <message>
        <source>登录中...</source>
        <translation>Signing in...</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>密码未能保存到系统密钥环，下次需重新输入</source>
        <translation>The password could not be saved to the system keyring; enter it again next time</translation>
    </message>
</context>
<context>
    <name>vantrel::app::SaveFileDialog</name>
    <message>
        <source>位置：</source>
        <translation>Look in:</translation>
    </message>
    <message>
        <source>文件名：</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>保存类型：</source>
        <translation>Save as type:</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>vantrel::app::ThemeModeNotifier</name>
    <message>
        <source>切换浅色主题</source>
        <translation>Switch to light theme</translation>
    </message>
    <message>
        <source>切换深色主题</source>
        <translation>Switch to dark theme</translation>
    </message>
</context>
<context>
    <name>vantrel::host::FreedesktopNotifications</name>
    <message>
        <source>显示窗口</source>
        <translation>Show window</translation>
    </message>
</context>
</TS>
