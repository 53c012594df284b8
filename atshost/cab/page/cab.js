/* Connects to the run and shows what it says: the hello's title, the state
 * of the connection, the last frame's time, speed and timeline lines. */
(() => {
    const cab = { connected: false, layout: null, frame: null, audioLog: [], send: () => {} };
    window.cab = cab;
    const socket = new WebSocket(`ws://${location.host}/ws`);
    const status = document.getElementById('status');
    cab.send = (message) => socket.send(JSON.stringify(message));
    socket.onopen = () => { cab.connected = true; status.textContent = 'connected'; };
    socket.onclose = () => { cab.connected = false; status.textContent = 'the run has ended'; };
    socket.onmessage = (event) => {
        const message = JSON.parse(event.data);
        if (message.type === 'hello') {
            cab.layout = message.panel;
            document.getElementById('title').textContent = message.title;
        } else if (message.type === 'frame') {
            cab.frame = message;
            document.getElementById('frame').textContent =
                `frame ${message.n}  ${(message.time / 1000).toFixed(2)} s  ${message.speed.toFixed(1)} km/h\n` +
                message.timeline.join('\n');
        } else if (message.type === 'end') {
            status.textContent = `the run has ended: ${message.why}`;
        }
    };
})();
