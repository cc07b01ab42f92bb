<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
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
        <translation>通过 %1 · 拒收 %2</translation>
    </message>
    <message>
        <source>WAITING</source>
        <translation>等待</translation>
    </message>
    <message>
        <source>waiting for a board</source>
        <translation>等待放入板子</translation>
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
        <translation>第 %1 次，共 %2 次</translation>
    </message>
    <message>
        <source>board #%1, attempt %2 of %3</source>
        <translation>第 %1 块板，第 %2 次，共 %3 次</translation>
    </message>
    <message>
        <source>PASSED</source>
        <translation>通过</translation>
    </message>
    <message>
        <source>#%1 — remove the board</source>
        <translation>#%1 — 请取下板子</translation>
    </message>
    <message>
        <source>FAILED</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>retrying, attempt %1 of %2</source>
        <translation>正在重试，第 %1 次，共 %2 次</translation>
    </message>
    <message>
        <source>PAUSED</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>NO PORT</source>
        <translation>无端口</translation>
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
        <translation>操作员与批次</translation>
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
        <source>Firmware image</source>
        <translation>固件映像</translation>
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
        <translation>映像</translation>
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
        <translation>静默时间（秒）</translation>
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
        <translation>失败和暂停时响铃</translation>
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
</context>
<context>
    <name>uartburn::stationui::StationHeader</name>
    <message>
        <source>Image %1: %2 bytes, SHA-256 %3…, %4 blocks to write</source>
        <translation>映像 %1：%2 字节，SHA-256 %3…，待写 %4 块</translation>
    </message>
    <message>
        <source>no log</source>
        <translation>无记录</translation>
    </message>
    <message>
        <source>Log: %1    Station: %2</source>
        <translation>记录：%1    工位：%2</translation>
    </message>
    <message>
        <source>Passed first time %1 · after retry %2 · rejected %3 · stopped %4</source>
        <translation>一次通过 %1 · 重试后通过 %2 · 拒收 %3 · 中止 %4</translation>
    </message>
    <message>
        <source>%1 boards per hour · elapsed %2</source>
        <translation>每小时 %1 块 · 已用 %2</translation>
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
</context>
<context>
    <name>uartburn::stationui::StationWindow</name>
    <message>
        <source>uartburn station</source>
        <translation>烧入工位</translation>
    </message>
    <message>
        <source>Boards are being flashed. Stop every slot and close?</source>
        <translation>正在烧录板子。要停止所有工位并关闭吗？</translation>
    </message>
</context>
</TS>
