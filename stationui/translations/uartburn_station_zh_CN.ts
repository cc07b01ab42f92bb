<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Profile</name>
    <message>
        <source>the profile %1 does not exist; save one from the set-up view (Save profile…)</source>
        <translation>配置文件 %1 不存在；请在设置画面中保存一个（保存配置…）</translation>
    </message>
    <message>
        <source>the profile %1 is not a regular file</source>
        <translation>配置文件 %1 不是普通文件</translation>
    </message>
    <message>
        <source>the profile %1 is larger than %2 KiB; it is not a profile</source>
        <translation>配置文件 %1 大于 %2 KiB，不是配置文件</translation>
    </message>
    <message>
        <source>the profile %1 cannot be read</source>
        <translation>无法读取配置文件 %1</translation>
    </message>
    <message>
        <source>the profile %1 is not an INI file with a [station] group</source>
        <translation>配置文件 %1 不是含 [station] 段的 INI 文件</translation>
    </message>
    <message>
        <source>the profile %1 has no [station] group</source>
        <translation>配置文件 %1 中没有 [station] 段</translation>
    </message>
    <message>
        <source>%1: unknown key &apos;%2&apos; (see &apos;man uartburn-station&apos; for the keys)</source>
        <translation>%1：未知的键“%2”（可用的键见 man uartburn-station）</translation>
    </message>
    <message>
        <source>%1: no image= given</source>
        <translation>%1：未给出 image=（固件路径）</translation>
    </message>
    <message>
        <source>%1: no image_sha256= given: a profile pins its image by its SHA-256; save the profile again from the set-up view (Save profile…)</source>
        <translation>%1：缺少 image_sha256=：配置文件用 SHA-256 锁定固件；请在设置画面中重新保存配置（保存配置…）</translation>
    </message>
    <message>
        <source>%1: image_sha256 must be the image&apos;s SHA-256 as 64 hex digits</source>
        <translation>%1：image_sha256 必须是固件的 SHA-256（64 位十六进制数）</translation>
    </message>
    <message>
        <source>%1: no ports= given</source>
        <translation>%1：未给出 ports=（串口）</translation>
    </message>
    <message>
        <source>%1: %2 must be true or false, not &apos;%3&apos;</source>
        <translation>%1：%2 必须为 true 或 false，而不是“%3”</translation>
    </message>
    <message>
        <source>%1: %2 holds a comma; put the whole value in double quotes</source>
        <translation>%1：%2 含有逗号；请用双引号括住整个值</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>a profile needs the image&apos;s SHA-256</source>
        <translation>配置文件需要固件的 SHA-256</translation>
    </message>
    <message>
        <source>cannot write the profile %1; choose a folder you may write to</source>
        <translation>无法写入配置文件 %1；请选择有写入权限的文件夹</translation>
    </message>
    <message>
        <source>the image %1 is not the one of the profile: its SHA-256 is %2, the profile expects %3; put the right image in place or save the profile again</source>
        <translation>固件 %1 与配置文件不符：其 SHA-256 为 %2，配置文件要求 %3；请换上正确的固件，或重新保存配置</translation>
    </message>
</context>
<context>
    <name>SetupView</name>
    <message>
        <source>serial %1</source>
        <translation>序列号 %1</translation>
    </message>
</context>
<context>
    <name>SlotTile</name>
    <message>
        <source>press Enter or click</source>
        <translation>按回车键或点击继续</translation>
    </message>
    <message>
        <source>passed %1 · rejected %2</source>
        <translation>通过 %1 · 不良 %2</translation>
    </message>
    <message>
        <source>WAITING</source>
        <translation>等待</translation>
    </message>
    <message>
        <source>waiting for a board</source>
        <translation>等待放入电路板</translation>
    </message>
    <message>
        <source>FLASHING</source>
        <translation>烧录中</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>剩余 %1</translation>
    </message>
    <message>
        <source>attempt %1 of %2</source>
        <translation>第 %1/%2 次尝试</translation>
    </message>
    <message>
        <source>board #%1, attempt %2 of %3</source>
        <translation>#%1，第 %2/%3 次尝试</translation>
    </message>
    <message>
        <source>PASSED</source>
        <translation>通过</translation>
    </message>
    <message>
        <source>#%1 — remove the board</source>
        <translation>#%1 — 请取下电路板</translation>
    </message>
    <message>
        <source>FAILED</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>retrying, attempt %1 of %2</source>
        <translation>正在重试（第 %1/%2 次）</translation>
    </message>
    <message>
        <source>PAUSED</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>NO PORT</source>
        <translation>无串口</translation>
    </message>
    <message>
        <source>NOT RECORDED</source>
        <translation>未记录</translation>
    </message>
    <message>
        <source>records cannot be saved: %1</source>
        <translation>记录无法保存：%1</translation>
    </message>
    <message>
        <source>STOPPED</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>adapter %1</source>
        <translation>适配器 %1</translation>
    </message>
    <message>
        <source>S/N %1</source>
        <translation>序列号 %1</translation>
    </message>
    <message>
        <source>DONE</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>the count is reached</source>
        <translation>已达目标数量</translation>
    </message>
    <message>
        <source>result hook of #%1 was too slow (%2 s)</source>
        <translation>#%1 的结果脚本超时（%2 秒）</translation>
    </message>
    <message>
        <source>result hook of #%1 failed: exit code %2</source>
        <translation>#%1 的结果脚本失败：退出码 %2</translation>
    </message>
    <message>
        <source>result hook of #%1 did not run: %2</source>
        <translation>#%1 的结果脚本未能运行：%2</translation>
    </message>
</context>
<context>
    <name>StationStart</name>
    <message>
        <source>uartburn station</source>
        <translation>烧录工位</translation>
    </message>
    <message>
        <source>The station cannot start:</source>
        <translation>工位无法启动：</translation>
    </message>
</context>
<context>
    <name>uartburn::stationui::OperatorView</name>
    <message>
        <source>is empty</source>
        <translation>为空</translation>
    </message>
    <message>
        <source>holds a control character</source>
        <translation>含有控制字符</translation>
    </message>
    <message>
        <source>is longer than %1 characters</source>
        <translation>超过 %1 个字符</translation>
    </message>
    <message>
        <source>%1 %2: give 1 to %3 characters without control characters</source>
        <translation>%1%2：请填写 1 到 %3 个字符，不含控制字符</translation>
    </message>
    <message>
        <source>Who flashes, and for which lot?</source>
        <translation>请扫描操作员、批次和工单</translation>
    </message>
    <message>
        <source>Operator</source>
        <translation>操作员</translation>
    </message>
    <message>
        <source>Lot</source>
        <translation>批次</translation>
    </message>
    <message>
        <source>Work order</source>
        <translation>工单</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>uartburn::stationui::SetupView</name>
    <message>
        <source>no port chosen; tick at least one port</source>
        <translation>未选择串口：请至少勾选一个串口</translation>
    </message>
    <message>
        <source>no image chosen; choose the firmware image</source>
        <translation>未选择固件：请选择固件镜像</translation>
    </message>
    <message>
        <source>Firmware image</source>
        <translation>固件镜像</translation>
    </message>
    <message>
        <source>Log file</source>
        <translation>记录文件</translation>
    </message>
    <message>
        <source>Save profile</source>
        <translation>保存配置</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>固件</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>选择…</translation>
    </message>
    <message>
        <source>Ports</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Settle time (s)</source>
        <translation>稳定时间（秒）</translation>
    </message>
    <message>
        <source>Attempts per board</source>
        <translation>每块板尝试次数</translation>
    </message>
    <message>
        <source>Station id</source>
        <translation>工位编号</translation>
    </message>
    <message>
        <source>the host name</source>
        <translation>主机名</translation>
    </message>
    <message>
        <source>Beep on failures and paused slots</source>
        <translation>失败或通道暂停时发出提示音</translation>
    </message>
    <message>
        <source>Locked: operators cannot change the settings</source>
        <translation>锁定：操作员不能更改设置</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Save profile…</source>
        <translation>保存配置…</translation>
    </message>
    <message>
        <source>Ask for the operator, lot and work order at Start</source>
        <translation>开始时询问操作员、批次和工单</translation>
    </message>
    <message>
        <source>Boards to make</source>
        <translation>目标数量</translation>
    </message>
    <message>
        <source>no limit</source>
        <translation>不限</translation>
    </message>
    <message>
        <source>Images (*.bin);;All files (*)</source>
        <translation>固件镜像 (*.bin);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Logs (*.jsonl);;All files (*)</source>
        <translation>记录文件 (*.jsonl);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Profiles (*.ini)</source>
        <translation>配置文件 (*.ini)</translation>
    </message>
    <message>
        <source>Open profile</source>
        <translation>打开配置</translation>
    </message>
    <message>
        <source>Opened the profile %1</source>
        <translation>已打开配置 %1</translation>
    </message>
    <message>
        <source>Saved the profile %1</source>
        <translation>已保存配置 %1</translation>
    </message>
    <message>
        <source>Who flashes, and how many</source>
        <translation>操作员与数量</translation>
    </message>
    <message>
        <source>Operator</source>
        <translation>操作员</translation>
    </message>
    <message>
        <source>Lot</source>
        <translation>批次</translation>
    </message>
    <message>
        <source>Work order</source>
        <translation>工单</translation>
    </message>
    <message>
        <source>A value of its own in every board</source>
        <translation>每块板的唯一序列号</translation>
    </message>
    <message>
        <source>Written at (offset)</source>
        <translation>写入位置（偏移）</translation>
    </message>
    <message>
        <source>none, e.g. 0x1F000</source>
        <translation>不写入；例如 0x1F000</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>格式</translation>
    </message>
    <message>
        <source>e.g. hex:6 or u32le</source>
        <translation>例如 hex:6 或 u32le</translation>
    </message>
    <message>
        <source>First value</source>
        <translation>起始值</translation>
    </message>
    <message>
        <source>Or a list of values (file)</source>
        <translation>或序列号清单（文件）</translation>
    </message>
    <message>
        <source>State file (values used)</source>
        <translation>状态文件（记录已用序列号）</translation>
    </message>
    <message>
        <source>Result hook</source>
        <translation>结果脚本</translation>
    </message>
    <message>
        <source>Command after each record</source>
        <translation>每条记录后运行的命令</translation>
    </message>
    <message>
        <source>none</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Time limit (s)</source>
        <translation>时限（秒）</translation>
    </message>
    <message>
        <source>Pause the slot when the hook fails</source>
        <translation>脚本失败时暂停该通道</translation>
    </message>
    <message>
        <source>Open profile…</source>
        <translation>打开配置…</translation>
    </message>
    <message>
        <source>Back to the tiles</source>
        <translation>返回通道画面</translation>
    </message>
</context>
<context>
    <name>uartburn::stationui::StationHeader</name>
    <message>
        <source>Image %1: %2 bytes, SHA-256 %3…, %4 blocks to write</source>
        <translation>固件 %1：%2 字节，SHA-256 %3…，待写 %4 个数据块</translation>
    </message>
    <message>
        <source>Passed first time %1 · after retry %2 · rejected %3 · stopped %4</source>
        <translation>一次通过 %1 · 重试后通过 %2 · 不良 %3 · 中止 %4</translation>
    </message>
    <message>
        <source>%1 boards per hour · elapsed %2</source>
        <translation>%1 片/小时 · 已运行 %2</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Set-up</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Operator: %1    Lot: %2    Work order: %3</source>
        <translation>操作员：%1    批次：%2    工单：%3</translation>
    </message>
    <message>
        <source>%1 of %2 done</source>
        <translation>已完成 %1 / %2</translation>
    </message>
    <message>
        <source>Records cannot be saved (%1): fix the disk or folder, then press Enter</source>
        <translation>记录无法保存（%1）：请检查磁盘或文件夹，然后按回车键</translation>
    </message>
    <message>
        <source>no log: boards are not recorded</source>
        <translation>无记录文件：电路板不会被记录</translation>
    </message>
    <message>
        <source>Log: %1</source>
        <translation>记录：%1</translation>
    </message>
    <message>
        <source>Station: %1</source>
        <translation>工位：%1</translation>
    </message>
</context>
<context>
    <name>uartburn::stationui::StationWindow</name>
    <message>
        <source>uartburn station</source>
        <translation>烧录工位</translation>
    </message>
    <message>
        <source>Boards are being flashed. Stop every slot and close?</source>
        <translation>正在烧录电路板。要停止所有通道并关闭吗？</translation>
    </message>
</context>
</TS>
